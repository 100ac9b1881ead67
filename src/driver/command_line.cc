// The answers to the options; see command_line.h.
#include "driver/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/dos/program_end.h"
#include "status/status.h"

#ifndef ARPK_VERSION
// A build that defines ARPK_VERSION itself keeps its value; otherwise --version prints "arpk01
// unknown".
#define ARPK_VERSION "unknown"
#endif

namespace arpk {
namespace {

// Short enough to stand whole on a 24-row terminal, with the prompt.
constexpr std::string_view kUsage =
    "Usage: arpk01 [LOCKWAIT]     or     arpk01 -h | --help | -V | --version\n"
    "Makes the pack list: walks the article file DATA\\D36_AART.XTR in order of\n"
    "article number, counts its records and writes the number of each article\n"
    "flagged PACK=J and MARK=J to D36PACK.TXT. Esc stops the walk after a\n"
    "question; Enter ends the program once the walk is finished.\n"
    "\n"
    "Run it in the suite's folder, the one that holds DATA/ (names in any case):\n"
    "  DATA/D36_AART.XTR  the article file, read; created empty when missing\n"
    "  D36PACK.TXT        the pack list, replaced on every run\n"
    "It needs a terminal of at least 80 x 24; without a terminal, keys come from\n"
    "standard input and the screens go to standard output as text.\n"
    "\n"
    "Settings:\n"
    "  LOCK=YES           lock diagnostics; with the first argument LOCKWAIT, a\n"
    "                     wait for a key after each locking request\n"
    "  ARPK_SHARED_STORE  libpq connection string of a shared article store\n"
    "  ESCDELAY           milliseconds that tell Esc from a key sequence (25)\n"
    "\n"
    "Exit codes: 0 finished; 1 aborted at the question; 2 the article file could\n"
    "not be opened, created, read or closed; 3 the terminal cannot be used (under\n"
    "80 x 24, or a TERM it cannot use); 64 an unknown option; 70 internal error;\n"
    "128+N signal N (130 Ctrl+C); 2 to 205 also run-time error N, cause on stderr.\n"
    "More in the manual: man arpk01\n";

// Writes all of `text` to `fd`; fails with the system's reason.
Status WriteAll(int fd, std::string_view text) {
  // One write may take only part of the text, so each pass drops what was taken and offers the
  // rest. An empty text makes no call at all and counts as success.
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    // Interrupted by a signal before anything was written: the same text is offered again.
    if (n < 0 && errno == EINTR) continue;
    // errno has a meaning only after a negative result. A result of 0 is reported as EIO, since
    // going on without progress could loop forever.
    if (n <= 0) return Status::Error(std::strerror(n < 0 ? errno : EIO));
    text.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

}  // namespace

// The first argument that begins with "-" decides and later ones are not looked at: "LOCKWAIT -V
// -x" gives the version line. A lone "-" counts as an option too and is refused.
std::optional<CommandLineReply> CommandLineAnswer(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (!argument.starts_with('-')) continue;
    if (argument == "-h" || argument == "--help") {
      return CommandLineReply{kExitNormal, std::string(kUsage), {}};
    }
    if (argument == "-V" || argument == "--version") {
      return CommandLineReply{kExitNormal, std::string("arpk01 ") + ARPK_VERSION + "\n", {}};
    }
    return CommandLineReply{
        kExitUsage, {}, "arpk01: unknown option '" + argument + "', see arpk01 --help\n"};
  }
  return std::nullopt;
}

// The caller must test whether there is a value, not the value itself: an answered --help holds 0,
// which still means the program is not to run.
std::optional<int> AnswerCommandLine(int argc, char** argv, int out_fd, int error_fd) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  std::optional<CommandLineReply> reply = CommandLineAnswer(arguments);
  if (!reply) return std::nullopt;
  // A refusal that cannot be told still refuses: its code stands.
  (void)WriteAll(error_fd, reply->error);
  // For a refused option the out text is empty, so this succeeds without touching `out_fd` and the
  // usage code is returned below.
  if (Status written = WriteAll(out_fd, reply->out); !written.ok()) {
    (void)WriteAll(error_fd, "arpk01: standard output: " + written.message() + "\n");
    return kRtDeviceWriteFault;
  }
  return reply->exit_code;
}

}  // namespace arpk
