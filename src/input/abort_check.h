// The abort check: once per record of the walk, a waiting key is taken;
// Esc asks "Do you want to abort this program  ? (Y,<N>)" and Y ends the
// program through its orderly way out with exit code 1.
#pragma once

#include <functional>

#include "input/key_reader.h"
#include "input/line_editor.h"
#include "platform/console/console.h"
#include "screen/screen_frame.h"

namespace arpk {

// What the check works with: the console it reads the waiting key from,
// the key pair, the frame's prompt rows and the line editor for the
// answer, and `quit`, the program's orderly way out (QuitProgram), run
// before the end with exit code 1.
struct AbortCheck {
  Console& console;
  KeyPair& keys;
  ScreenFrame& frame;
  LineEditor& editor;
  std::function<void()> quit;
};

void CheckAbort(AbortCheck& check);

}  // namespace arpk
