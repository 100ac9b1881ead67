// The terminal's keyboard in key mode; see key_mode.h.
#include "platform/key_mode.h"

#include <cerrno>
#include <cstring>

namespace arpk {

std::unique_ptr<KeyMode> KeyMode::Enter(int fd, std::string& error) {
  termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    error = std::string("cannot read the keyboard's terminal modes: ") + std::strerror(errno);
    return nullptr;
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
    error = std::string("cannot set the keyboard's terminal modes: ") + std::strerror(errno);
    tcsetattr(fd, TCSANOW, &saved);
    return nullptr;
  }
  return std::unique_ptr<KeyMode>(new KeyMode(fd, saved));
}

KeyMode::~KeyMode() {
  while (tcsetattr(fd_, TCSANOW, &saved_) != 0 && errno == EINTR) {
  }
}

}  // namespace arpk
