// The answers to "--help" and "--version"; see command_line.h.
#include "driver/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/program_end.h"

#ifndef ARPK_VERSION
#define ARPK_VERSION "unknown"
#endif

namespace arpk {
namespace {

constexpr std::string_view kUsage =
    "Usage: arpk01 [--help | --version]\n"
    "\n"
    "Makes the pack list of the suite's article file: walks DATA\\D36_AART.XTR in\n"
    "article-number order, counts its records and writes the number of every\n"
    "article flagged PACK=J and MARK=J to D36PACK.TXT, one line each. Shows an\n"
    "80 x 25 screen; Esc stops the walk after a question, Enter ends the program\n"
    "once the walk is finished.\n"
    "\n"
    "Run it in the suite's folder, the one that holds DATA/:\n"
    "  cd /path/to/suite && arpk01\n"
    "\n"
    "Files (any case):\n"
    "  DATA/D36_AART.XTR  the article file, read; created empty when missing\n"
    "  D36PACK.TXT        the pack list, replaced on every run\n"
    "\n"
    "Settings:\n"
    "  LOCK=YES           record-lock diagnostics on rows 2 and 25; with the first\n"
    "                     argument LOCKWAIT, a wait for a key after each lock\n"
    "  ARPK_SHARED_STORE  a libpq connection string: the article file lives in that\n"
    "                     shared PostgreSQL database\n"
    "  ESCDELAY           milliseconds that tell a lone Esc from a key sequence (25)\n"
    "\n"
    "When standard input or output is not a terminal, keys are the bytes of\n"
    "standard input and the screens go to standard output as text.\n"
    "\n"
    "Exit codes:\n"
    "  0      finished, ended with Enter\n"
    "  1      the abort question answered Y\n"
    "  2      the article file could not be opened, created or read\n"
    "  3      the terminal cannot be used (under 80 x 25, or a TERM it cannot use)\n"
    "  70     an internal error of the program\n"
    "  128+N  ended by signal N (130 Ctrl+C)\n"
    "  2-205  run-time error N, the cause on standard error\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual: man arpk01\n";

bool WriteAll(int fd, std::string_view text, int& error) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help") return std::string(kUsage);
    if (argument == "--version") return std::string("arpk01 ") + ARPK_VERSION + "\n";
  }
  return std::nullopt;
}

std::optional<int> AnswerCommandLine(int argc, char** argv, int out_fd) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  std::optional<std::string> answer = CommandLineAnswer(arguments);
  if (!answer) return std::nullopt;
  int error = 0;
  if (!WriteAll(out_fd, *answer, error)) {
    std::fprintf(stderr, "arpk01: standard output: %s\n", std::strerror(error));
    return kRtDeviceWriteFault;
  }
  return kExitNormal;
}

}  // namespace arpk
