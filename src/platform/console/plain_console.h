// The console when standard input or output is not a terminal: keys are the
// bytes of standard input, decoded as terminal input is; no control
// sequences are written; the screen, as 25 lines of text (code page 437 as
// UTF-8), goes to standard output each time the program waits for a key or
// a line and once when it ends. At the end of input every wait ends as
// Enter would end it, and no key counts as waiting. This makes arpk01
// scriptable: printf '\r' | arpk01.
#pragma once

#include <memory>

#include "platform/console/console.h"

namespace arpk {

std::unique_ptr<Console> MakePlainConsole(int input_fd, int output_fd);

}  // namespace arpk
