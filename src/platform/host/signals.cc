// Noting the ending signals, and the last act on a fatal one; see signals.h.
#include "platform/host/signals.h"

#include <signal.h>

#include <array>

#include "platform/dos/program_end.h"
#include "platform/host/crash_restore.h"

namespace arpk {
namespace {

// The faults of the program itself: the terminal is given back from the
// handler, and the process dies of the signal.
constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The other signals whose default action ends the process (SIGPIPE apart,
// which is ignored); the real-time ones are added at run time.
constexpr std::array kNotedSignals = {SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2,
                                      SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
                                      SIGVTALRM, SIGPROF, SIGIO,     SIGPWR};

volatile sig_atomic_t pending_signal = 0;

// The fatal handler runs here, so that a stack overflow still restores.
alignas(16) char fatal_stack[64 * 1024];

void Note(int sig) {
  if (pending_signal == 0) pending_signal = sig;
}

void OnFatal(int sig) {
  RestoreTerminalAfterCrash();
  // Dies of the signal when the handler returns: a fault happens again at
  // the same instruction, a sent signal is still pending.
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  sigaction(sig, &deflt, nullptr);
  raise(sig);
}

sigset_t MakeEndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kNotedSignals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

}  // namespace

const sigset_t& EndingSignals() {
  static const sigset_t set = MakeEndingSignals();
  return set;
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = Note;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns with EINTR
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&EndingSignals(), sig) == 1) sigaction(sig, &sa, nullptr);
  }

  stack_t stack{};
  stack.ss_sp = fatal_stack;
  stack.ss_size = sizeof fatal_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction fatal {};
  fatal.sa_handler = OnFatal;
  sigfillset(&fatal.sa_mask);  // nothing else runs while the terminal is given back
  fatal.sa_flags = SA_ONSTACK;
  for (int sig : kFatalSignals) sigaction(sig, &fatal, nullptr);

  // A write to a terminal that has gone reports EPIPE/EIO instead of killing.
  signal(SIGPIPE, SIG_IGN);
}

int PendingSignal() { return pending_signal; }

void EndIfSignalled() {
  if (int sig = pending_signal) EndProgram(kExitSignalBase + sig);
}

}  // namespace arpk
