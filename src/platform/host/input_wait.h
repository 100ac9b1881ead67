// Waiting for input (or for room to write) without losing a signal, and the cheap clock
// that paces the consoles' polling. The signals that end a wait (the ending
// signals of signals.h, and SIGWINCH) are held back while a console looks at its
// input and let through only inside the wait itself, so a signal that
// arrives just before the wait ends it at once instead of being noticed at
// the next key press.
#pragma once

#include <poll.h>
#include <signal.h>

#include <cstdint>

namespace arpk {

// Milliseconds of the coarse monotonic clock: no system call (vDSO), a few
// milliseconds of resolution.
int64_t CoarseMillis();

class SignalGate {
 public:
  // Holds the signals back until the gate goes.
  SignalGate();
  ~SignalGate();
  SignalGate(const SignalGate&) = delete;
  SignalGate& operator=(const SignalGate&) = delete;

  struct Result {
    short revents = 0;         // poll's events of `fd`; 0 after a timeout
    bool interrupted = false;  // a signal ended the wait
    int error = 0;             // errno of a failed wait
  };
  // Waits up to `timeout_ms` (-1: no limit) for poll `events` on `fd`,
  // letting the held-back signals through while it waits.
  Result Wait(int fd, short events, int timeout_ms);
  Result WaitReadable(int fd, int timeout_ms) { return Wait(fd, POLLIN, timeout_ms); }

 private:
  sigset_t saved_;
};

}  // namespace arpk
