// The keys that ncurses decodes, by the names keyname() gives them
// ("KEY_LEFT", "kLFT5", "KEY_F(25)"), as key presses. The function keys past
// F12 mean different keys on different terminals, so their meaning comes
// from the sequence the current terminal description gives them, and from
// xterm's layout where there is none.
#pragma once

#include <optional>
#include <string_view>

#include "platform/keys/key_table.h"

namespace arpk {

// The key press that ncurses reports as `name`; nothing for a name that is
// no key of the PC keyboard (KEY_MOUSE, KEY_RESIZE, KEY_PRINT ...).
std::optional<KeyPress> KeyPressForName(std::string_view name);

}  // namespace arpk
