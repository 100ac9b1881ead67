// The terminal's state kept for a fatal signal's handler; see crash_restore.h.
//
// Plain statics, written while no crash can read them half-done (the armed
// flag is set last and cleared first), read only by the handler.
#include "platform/host/crash_restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace arpk {
namespace {

volatile sig_atomic_t armed = 0;
int saved_modes_fd = -1;
termios saved_modes;
int saved_output_fd = -1;
char saved_bytes[512];
size_t saved_length = 0;

}  // namespace

void ArmCrashRestore(int modes_fd, const termios& modes, int output_fd, std::string_view bytes) {
  armed = 0;
  saved_modes_fd = modes_fd;
  saved_modes = modes;
  saved_output_fd = output_fd;
  saved_length = std::min(bytes.size(), sizeof saved_bytes);
  std::memcpy(saved_bytes, bytes.data(), saved_length);
  armed = 1;
}

void DisarmCrashRestore() { armed = 0; }

void RestoreTerminalAfterCrash() {
  if (!armed) return;
  armed = 0;
  int saved_errno = errno;
  if (saved_output_fd >= 0) {
    const char* p = saved_bytes;
    size_t left = saved_length;
    while (left > 0) {
      ssize_t n = write(saved_output_fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  while (tcsetattr(saved_modes_fd, TCSANOW, &saved_modes) != 0 && errno == EINTR) {
  }
  errno = saved_errno;
}

}  // namespace arpk
