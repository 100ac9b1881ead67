// Ctrl+C, a hang-up of the terminal and SIGTERM end the program at once, as
// an interrupt did on the original platform. The handlers only note the
// signal; the console checks for it wherever the program polls or waits
// and then ends the program with exit code 128 + the signal number.
#pragma once

namespace arpk {

// Installs the handlers for SIGINT, SIGHUP and SIGTERM (without
// SA_RESTART, so a blocking read returns).
void InstallSignalHandlers();
// The signal that arrived, or 0.
int PendingSignal();
// Ends the program with 128 + the pending signal, if there is one.
void EndIfSignalled();

}  // namespace arpk
