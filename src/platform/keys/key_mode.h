// The keyboard of a terminal read as keys while the screen goes elsewhere
// (arpk01 > out.txt, arpk01 | tee log): standard input is a terminal, but
// the plain console reads it. A terminal in line mode would hand over
// nothing until a line ends, echo what is typed and turn Enter into a line
// feed, which the final wait refuses. In key mode each byte arrives as it
// is typed, Enter stays CR, nothing is echoed; Ctrl+C still interrupts.
// The modes the terminal had are given back when the object goes, on
// every way out of main, and while the program is stopped (Ctrl+Z).
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "status/status.h"

namespace arpk {

class KeyMode {
 public:
  // Puts the terminal on `fd` into key mode. A failure says why its modes
  // could not be read or set; the terminal is then as it was.
  static StatusOr<std::unique_ptr<KeyMode>> Enter(int fd);
  // Gives the terminal its modes back; waits for no output and discards
  // no input, so a key typed ahead stays for whatever reads next.
  ~KeyMode();
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  KeyMode(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

  // Constant after construction
  int fd_;
  termios saved_;
};

}  // namespace arpk
