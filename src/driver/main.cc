// The arpk01 program: answers its options, or checks the settings it will
// use (refusing one it cannot use), picks the console (terminal, or plain
// when standard input or output is not a terminal; a keyboard that is a
// terminal is then read in key mode, and told where the screens go), loads
// the record store (the shared one when ARPK_SHARED_STORE is set) as the
// resident record manager, and runs the program to its end; what the
// terminal could not show is told last.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/program.h"
#include "platform/console/plain_console.h"
#include "platform/console/run.h"
#include "platform/dos/program_end.h"
#include "platform/host/settings.h"
#include "platform/host/signals.h"
#include "platform/host/standard_descriptors.h"
#include "platform/keys/key_mode.h"
#include "platform/terminal/terminal_console.h"
#include "store_loader/record_manager_loader.h"

extern char** environ;

namespace {

// Typed at a prompt with the output redirected, the program would leave the
// terminal blank while it waits for Enter.
constexpr char kScreensElsewhere[] =
    "arpk01: the screens go to standard output; Enter ends the program when done\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace arpk;
  // First of all: no file opened from here on may become standard output.
  if (Status occupied = OccupyClosedStandardDescriptors(); !occupied.ok()) {
    std::fprintf(stderr, "arpk01: %s\n", occupied.message().c_str());
    return kExitInternalError;
  }
  if (std::optional<int> answered = AnswerCommandLine(argc, argv, STDOUT_FILENO, STDERR_FILENO))
    return *answered;
  InstallSignalHandlers();
  Environment environment = Environment::FromProcess(argc, argv, environ);

  // Every setting the run uses is checked before a file is opened or the
  // terminal taken.
  bool on_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  StatusOr<int> esc_delay = EscDelaySetting(environment.Get(kEscDelayVariable));
  if (on_terminal && !esc_delay.ok()) {
    std::fprintf(stderr, "arpk01: %s\n", esc_delay.status().message().c_str());
    return kExitTooSmall;
  }
  // Set and not empty: the shared store (empty means the local one).
  const std::optional<std::string> shared = environment.Get(kSharedStoreVariable);
  const bool uses_shared = shared && !shared->empty();
  if (uses_shared) {
    StatusOr<std::chrono::milliseconds> checked =
        CheckSharedSettings(*shared, std::getenv(kSharedTimeoutVariable));
    if (!checked.ok()) {
      std::fprintf(stderr, "arpk01: %s\n", checked.status().message().c_str());
      return kExitFileFailed;
    }
  }

  std::unique_ptr<KeyMode> key_mode;  // declared first: gone last, after the console
  std::unique_ptr<Console> console;
  const TerminalConsole* terminal_console = nullptr;  // the console, when it is the terminal
  if (on_terminal) {
    StatusOr<std::unique_ptr<TerminalConsole>> terminal = TerminalConsole::Open(*esc_delay);
    if (!terminal.ok()) {
      std::fprintf(stderr, "%s\n", terminal.status().message().c_str());
      return kExitTooSmall;
    }
    terminal_console = terminal->get();
    console = std::move(*terminal);
  } else {
    if (isatty(STDIN_FILENO)) {
      StatusOr<std::unique_ptr<KeyMode>> entered = KeyMode::Enter(STDIN_FILENO);
      if (!entered.ok()) {
        std::fprintf(stderr, "arpk01: %s\n", entered.status().message().c_str());
        return kExitTooSmall;
      }
      key_mode = std::move(*entered);
      if (isatty(STDERR_FILENO)) std::fputs(kScreensElsewhere, stderr);
    }
    console = MakePlainConsole(STDIN_FILENO, STDOUT_FILENO);
  }

  SystemClock clock;
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  const std::string cwd = ec ? std::string(".") : here.string();
  Platform platform{*console, clock, std::move(environment), cwd, {}};
  StatusOr<std::unique_ptr<RecordRequests>> loaded =
      LoadRecordManager(shared, cwd, platform.interrupts, "arpk01");
  if (!loaded.ok()) {
    console.reset();  // the terminal as it was, before the message
    std::fprintf(stderr, "arpk01: %s\n", loaded.status().message().c_str());
    return kExitFileFailed;
  }
  std::unique_ptr<RecordRequests> store = std::move(*loaded);

  Program program(platform);
  int exit_code = RunToEnd(*console, [&] { RunProgram(program); });
  // The status on the screen says only that the file failed; why the
  // shared store's connection failed, or which file beside the local
  // article file is at fault, follows it on standard error.
  if (exit_code == kExitFileFailed) {
    if (std::string why = store->FailureReason(); !why.empty())
      std::fprintf(stderr, "arpk01: %s%s\n", uses_shared ? "shared store: " : "", why.c_str());
  }
  if (terminal_console) std::fputs(terminal_console->NotShown().c_str(), stderr);
  return exit_code;
}
