// The arpk01 program: answers --help and --version, or picks the console
// (terminal, or plain when standard input or output is not a terminal; a
// keyboard that is a terminal is then read in key mode), loads the record
// store (the shared one when ARPK_SHARED_STORE is set) as the resident
// record manager, and runs the program to its end.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/program.h"
#include "platform/console/plain_console.h"
#include "platform/console/run.h"
#include "platform/dos/program_end.h"
#include "platform/dos/signals.h"
#include "platform/dos/standard_descriptors.h"
#include "platform/keys/key_mode.h"
#include "platform/terminal/terminal_console.h"
#include "sharedstore/record_manager_loader.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace arpk;
  // First of all: no file opened from here on may become standard output.
  if (Status occupied = OccupyClosedStandardDescriptors(); !occupied.ok()) {
    std::fprintf(stderr, "arpk01: %s\n", occupied.message().c_str());
    return kExitInternalError;
  }
  if (std::optional<int> answered = AnswerCommandLine(argc, argv, STDOUT_FILENO)) return *answered;
  InstallSignalHandlers();

  std::unique_ptr<KeyMode> key_mode;  // declared first: gone last, after the console
  std::unique_ptr<Console> console;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    StatusOr<std::unique_ptr<TerminalConsole>> terminal = TerminalConsole::Open();
    if (!terminal.ok()) {
      std::fprintf(stderr, "%s\n", terminal.status().message().c_str());
      return kExitTooSmall;
    }
    console = std::move(*terminal);
  } else {
    if (isatty(STDIN_FILENO)) {
      StatusOr<std::unique_ptr<KeyMode>> entered = KeyMode::Enter(STDIN_FILENO);
      if (!entered.ok()) {
        std::fprintf(stderr, "arpk01: %s\n", entered.status().message().c_str());
        return kExitTooSmall;
      }
      key_mode = std::move(*entered);
    }
    console = MakePlainConsole(STDIN_FILENO, STDOUT_FILENO);
  }

  SystemClock clock;
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  const std::string cwd = ec ? std::string(".") : here.string();
  Platform platform{*console, clock, Environment::FromProcess(argc, argv, environ), cwd, {}};
  StatusOr<std::unique_ptr<RecordRequests>> loaded = LoadRecordManager(
      platform.environment.Get(kSharedStoreVariable), cwd, platform.interrupts, "arpk01");
  if (!loaded.ok()) {
    console.reset();  // the terminal as it was, before the message
    std::fprintf(stderr, "arpk01: %s\n", loaded.status().message().c_str());
    return kExitFileFailed;
  }
  std::unique_ptr<RecordRequests> store = std::move(*loaded);

  Program program(platform);
  int exit_code = RunToEnd(*console, [&] { RunProgram(program); });
  // The status on the screen says only that the file failed; why the
  // shared store's connection failed follows it on standard error.
  if (exit_code == kExitFileFailed) {
    if (std::string why = store->FailureReason(); !why.empty())
      std::fprintf(stderr, "arpk01: shared store: %s\n", why.c_str());
  }
  return exit_code;
}
