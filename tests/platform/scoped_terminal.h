// A terminal description loaded for the length of a test (setupterm on
// /dev/null), or none at all; the one that was current comes back after.
// The key decoder reads the current description for the function keys past
// F12, so tests pin it down.
#pragma once

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

namespace arpk {

class ScopedTerminal {
 public:
  // `name` null: no terminal description is current.
  explicit ScopedTerminal(const char* name) : saved_(cur_term) {
    if (name == nullptr) {
      set_curterm(nullptr);
      ok_ = true;
      return;
    }
    int fd = open("/dev/null", O_WRONLY);
    int error = 0;
    ok_ = fd >= 0 && setupterm(name, fd, &error) == OK;
    if (fd >= 0) close(fd);
    if (ok_) mine_ = cur_term;
  }
  ~ScopedTerminal() {
    if (mine_ != nullptr) del_curterm(mine_);
    set_curterm(saved_);
  }
  ScopedTerminal(const ScopedTerminal&) = delete;
  ScopedTerminal& operator=(const ScopedTerminal&) = delete;

  bool ok() const { return ok_; }

 private:
  TERMINAL* saved_;
  TERMINAL* mine_ = nullptr;
  bool ok_ = false;
};

}  // namespace arpk
