// The terminal's keyboard in key mode; see key_mode.h.
//
// A stop (Ctrl+Z) gives the terminal the user's modes for the shell, and
// the continuation takes key mode again, when the program is in the
// foreground then (a background program that reads is stopped by the
// terminal anyway, and takes key mode when it is brought back). The
// handlers use only async-signal-safe calls; the modes live in statics
// for them, so one KeyMode exists at a time.
#include "platform/keys/key_mode.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/crash_restore.h"

namespace arpk {
namespace {

int mode_fd = -1;
termios user_modes;
termios key_modes;
struct sigaction old_stop;
struct sigaction old_continue;

void SetModes(const termios& modes) {
  while (tcsetattr(mode_fd, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

void TakeKeyModeInForeground() {
  if (tcgetpgrp(mode_fd) == getpgrp()) SetModes(key_modes);
}

void OnStop(int sig) {
  int saved_errno = errno;
  SetModes(user_modes);
  // Stops for real: the default action, let through once.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine;
  sigaction(sig, &stop, &mine);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  // Continued (or never stopped: the kernel drops a stop sent to an
  // orphaned process group).
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(sig, &mine, nullptr);
  TakeKeyModeInForeground();
  errno = saved_errno;
}

// The shell that had the terminal meanwhile set its own modes.
void OnContinue(int) {
  int saved_errno = errno;
  TakeKeyModeInForeground();
  errno = saved_errno;
}

void Handle(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, old);
}

}  // namespace

StatusOr<std::unique_ptr<KeyMode>> KeyMode::Enter(int fd) {
  if (mode_fd >= 0) {
    return Status::Error("the keyboard is in key mode already");
  }
  termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    return Status::Error(std::string("cannot read the keyboard's terminal modes: ") +
                         std::strerror(errno));
  }
  termios keys = saved;
  // Bytes as they come, not lines; no echo. ISIG stays: Ctrl+C ends the
  // program as it does on the screen. As on the terminal console, Ctrl+S,
  // Ctrl+Q, Ctrl+V and Ctrl+O reach the program too.
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  // Enter stays CR (13); Ctrl+J stays LF (10).
  keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &keys);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    Status failed = Status::Error(std::string("cannot set the keyboard's terminal modes: ") +
                                  std::strerror(errno));
    tcsetattr(fd, TCSANOW, &saved);
    return failed;
  }
  mode_fd = fd;
  user_modes = saved;
  key_modes = keys;
  ArmCrashRestore(fd, saved, -1, {});
  Handle(SIGTSTP, OnStop, &old_stop);
  Handle(SIGCONT, OnContinue, &old_continue);
  return std::unique_ptr<KeyMode>(new KeyMode(fd, saved));
}

KeyMode::~KeyMode() {
  sigaction(SIGTSTP, &old_stop, nullptr);
  sigaction(SIGCONT, &old_continue, nullptr);
  while (tcsetattr(fd_, TCSANOW, &saved_) != 0 && errno == EINTR) {
  }
  DisarmCrashRestore();
  mode_fd = -1;
}

}  // namespace arpk
