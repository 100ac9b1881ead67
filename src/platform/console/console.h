// The text-mode console: the screen model plus the keyboard, behind one
// interface with three backends (terminal, plain, memory). The program
// writes only into the ScreenBuffer; a backend shows it to the user when it
// chooses (the terminal backend at most about 50 times a second) and always
// right before the program waits for a key, so writing costs no terminal
// traffic. Keys arrive as the PC keyboard delivered them: a character code,
// or 0 followed by an extended code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/screen_buffer.h"

namespace arpk {

class Console {
 public:
  virtual ~Console() = default;

  ScreenBuffer& screen() { return screen_; }
  const ScreenBuffer& screen() const { return screen_; }

  // Switches to the 80 x 25 colour text mode: attribute 07h, screen
  // cleared, cursor at 1, 1.
  void TextMode();

  // True when a key press is waiting. Cheap: called once per record of a
  // walk. Never blocks. May show the screen when it is due.
  virtual bool KeyPressed() = 0;

  // Reads one code of a key press, waiting for it; shows the screen first.
  // An extended key gives 0 and then its extended code on the next call.
  // A keyboard that cannot be read ends the program with run-time error 161.
  virtual uint8_t ReadKey() = 0;

  // Waits until a key press is waiting, without reading it; shows the
  // screen first.
  virtual void WaitForKey() = 0;

  // Reads one line with echo at the cursor, ended by Enter; Backspace
  // takes back the last character. Ends with a line end on the screen.
  // Extended keys are ignored. Returns the text typed (code page 437).
  std::string ReadLine();

  // Shows the screen now. A screen that cannot be written ends the program
  // with run-time error 160.
  virtual void Present() = 0;

  // Shows the screen as the program leaves it, once, before Restore: the
  // plain console writes its last screen here. A screen that cannot be
  // written ends the program with run-time error 160.
  virtual void Finish() {}

  // Gives the terminal back as it was before the program started. Safe to
  // call more than once; never throws.
  virtual void Restore() = 0;

 private:
  ScreenBuffer screen_;
};

}  // namespace arpk
