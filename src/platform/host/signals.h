// The signals that end the program. Every signal whose default action
// ends the process is caught, so that the terminal is never left in the
// program's modes or on its screen:
// - the ones sent from outside (Ctrl+C, Ctrl+\, a hang-up, SIGTERM,
//   SIGUSR1, SIGALRM, the real-time signals, ...) are only noted; the
//   console checks for them wherever the program polls or waits and then
//   ends the program with exit code 128 + the signal number, unwinding to
//   main, which restores the terminal;
// - the ones that mean a fault of the program itself (SIGSEGV, SIGBUS,
//   SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) give the terminal back at
//   once with async-signal-safe calls only (crash_restore.h) and then let
//   the process die of the same signal, so a core dump still shows where.
// SIGPIPE is ignored: a write to a reader that has gone fails instead.
#pragma once

#include <signal.h>

namespace arpk {

// Installs the handlers (without SA_RESTART, so a blocking read returns).
void InstallSignalHandlers();
// The signals that are noted and end the program at the next check: a
// wait lets exactly these (and SIGWINCH) through.
const sigset_t& EndingSignals();
// The signal that arrived, or 0.
int PendingSignal();
// Ends the program with 128 + the pending signal, if there is one.
void EndIfSignalled();

}  // namespace arpk
