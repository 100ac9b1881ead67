// Waiting for input with the ending signals held back; see input_wait.h.
#include "platform/host/input_wait.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/host/signals.h"

namespace arpk {

// Blocks the ending signals for the gate's lifetime and lets ppoll swap in the earlier mask while
// it sleeps, which leaves no gap between looking for a signal and waiting.
int64_t CoarseMillis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

SignalGate::SignalGate() {
  sigset_t held = EndingSignals();
  sigaddset(&held, SIGWINCH);
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

SignalGate::~SignalGate() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

SignalGate::Result SignalGate::Wait(int fd, short events, int timeout_ms) {
  pollfd pfd{fd, events, 0};
  // 1500 ms becomes 1 s and 500000000 ns; a negative timeout leaves this unused, as ppoll then
  // gets nullptr.
  timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  Result result;
  int n = ppoll(&pfd, 1, timeout_ms < 0 ? nullptr : &limit, &saved_);
  if (n < 0) {
    if (errno == EINTR)
      result.interrupted = true;
    else
      result.error = errno;
  } else if (n > 0) {
    result.revents = pfd.revents;
  }
  return result;
}

}  // namespace arpk
