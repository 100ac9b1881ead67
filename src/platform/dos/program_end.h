// Ending the program. Every way out below main (normal end, confirmed abort,
// failed open, run-time error, a signal) throws ProgramEnd; main, or a test,
// catches it, restores the terminal and returns the exit code. Nothing below
// main calls exit().
#pragma once

#include <string>

namespace arpk {

// Exit codes that are not run-time error numbers.
enum ExitCode : int {
  kExitNormal = 0,
  kExitAborted = 1,         // the operator confirmed the abort question
  kExitFileFailed = 2,      // the article file could not be opened, created, read or closed
  kExitTooSmall = 3,        // the terminal is smaller than 80 x 24
  kExitUsage = 64,          // an unknown option on the command line
  kExitInternalError = 70,  // a fault of the program itself, to be reported
  kExitSignalBase = 128,    // + the signal number
};

// Run-time error numbers, as the original run-time library numbered them.
enum RuntimeErrorNumber : int {
  kRtFileNotFound = 2,
  kRtPathNotFound = 3,
  kRtTooManyOpenFiles = 4,
  kRtAccessDenied = 5,
  kRtDiskRead = 100,
  kRtDiskWrite = 101,
  kRtFileNotOpen = 103,
  kRtWriteProtected = 150,
  kRtDeviceWriteFault = 160,
  kRtDeviceReadFault = 161,
  kRtFloatOverflow = 205,
};

struct ProgramEnd {
  int exit_code = 0;
  // Written at the cursor on the screen before the terminal is restored
  // ("Runtime error N"); empty for none.
  std::string screen_report;
  // Written to standard error after the terminal is restored; empty for none.
  std::string error_text;
};

// Ends the program with the exit code and nothing more to report.
[[noreturn]] void EndProgram(int exit_code);

// Ends the program after a failure whose message already stands on the
// screen; the message goes to standard error as well.
[[noreturn]] void EndWithMessage(int exit_code, std::string message);

// Ends the program with run-time error `number`: "Runtime error N" on the
// screen, the same with `cause` (file and reason) on standard error, N as
// the exit code.
[[noreturn]] void RuntimeError(int number, const std::string& cause);

}  // namespace arpk
