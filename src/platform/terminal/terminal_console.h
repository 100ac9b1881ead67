// The console on a real terminal, through ncursesw: the alternate screen,
// the ScreenBuffer drawn with code page 437 shown as Unicode (or the
// terminal's line drawing and ASCII outside a UTF-8 locale), attributes as
// colours (07h and 0Fh told apart on 8, 16 and 256 colours; blink as
// blink), at most about 50 redraws a second and always one before a wait;
// terminal input decoded into PC key codes (key_decoder.h). Needs at least
// 80 x 24: rows 1 to 24 are the program's screen, drawn where they stand;
// on a terminal of 24 rows row 25 is not drawn, and what it held when it
// would have been drawn is told at the end.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console.h"
#include "platform/host/settings.h"
#include "status/status.h"

namespace arpk {

class TerminalConsole : public Console {
 public:
  // Takes over the terminal on standard input and output; `esc_delay_ms`
  // tells a lone Esc from a key sequence (the ESCDELAY setting). A failure
  // says why the terminal cannot be used ("arpk01 needs a terminal of at
  // least 80 x 24; this one is 70 x 20") and leaves it as it was.
  static StatusOr<std::unique_ptr<TerminalConsole>> Open(int esc_delay_ms = kDefaultEscDelayMs);
  ~TerminalConsole() override;

  // For standard error once the program has ended: a line for each text
  // that stood on row 25 when the screen was drawn on a terminal of 24
  // rows, so could not be seen; empty when there was none.
  virtual std::string NotShown() const = 0;

 protected:
  TerminalConsole() = default;
};

}  // namespace arpk
