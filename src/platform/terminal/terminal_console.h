// The console on a real terminal, through ncursesw: the alternate screen,
// the ScreenBuffer drawn with code page 437 shown as Unicode (or the
// terminal's line drawing and ASCII outside a UTF-8 locale), attributes as
// colours (07h and 0Fh told apart on 8, 16 and 256 colours; blink as
// blink), at most about 50 redraws a second and always one before a wait;
// terminal input decoded into PC key codes (key_decoder.h). Needs at least
// 80 x 25.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/settings.h"
#include "platform/dos/status.h"

namespace arpk {

class TerminalConsole : public Console {
 public:
  // Takes over the terminal on standard input and output; `esc_delay_ms`
  // tells a lone Esc from a key sequence (the ESCDELAY setting). A failure
  // says why the terminal cannot be used ("arpk01 needs a terminal of at
  // least 80 x 25; this one is 70 x 20") and leaves it as it was.
  static StatusOr<std::unique_ptr<TerminalConsole>> Open(int esc_delay_ms = kDefaultEscDelayMs);
  ~TerminalConsole() override;

 protected:
  TerminalConsole() = default;
};

}  // namespace arpk
