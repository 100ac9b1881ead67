// Noting SIGINT, SIGHUP and SIGTERM for the console to act on; see signals.h.
#include "platform/dos/signals.h"

#include <signal.h>

#include "platform/dos/program_end.h"

namespace arpk {
namespace {

volatile sig_atomic_t pending_signal = 0;

void Note(int sig) {
  if (pending_signal == 0) pending_signal = sig;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = Note;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns with EINTR
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A write to a terminal that has gone reports EPIPE/EIO instead of killing.
  signal(SIGPIPE, SIG_IGN);
}

int PendingSignal() { return pending_signal; }

void EndIfSignalled() {
  if (int sig = pending_signal) EndProgram(kExitSignalBase + sig);
}

}  // namespace arpk
