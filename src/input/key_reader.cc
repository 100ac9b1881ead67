// The key reader: reads one key press from the console, a character code or
// 0 and an extended code, and splits it into the character half and the
// control half. Backspace, Tab, Ctrl+Enter, Enter and Esc arrive as
// character codes and are moved into the control half; three extended codes
// are remapped onto the codes the line editor acts on.
#include "input/key_reader.h"

namespace arpk {
namespace {

bool IsMovedCharacter(uint8_t code) {
  return code == 8 || code == 9 || code == 10 || code == EnterCode || code == EscCode;
}

}  // namespace

void ReadKeyPair(Console& console, uint8_t& char_half, uint8_t& control_half) {
  char_half = console.ReadKey();
  control_half = (char_half == 0) ? console.ReadKey() : 0;
  if (IsMovedCharacter(char_half)) {
    control_half = char_half;
    char_half = 0;
  }
  // Each test once, in this order; a result is not tested again.
  if (control_half == 0x8A) {
    control_half = 0x36;  // Ctrl+F12
  } else if (control_half == 0x8B) {
    control_half = 0x34;  // Alt+F11
  } else if (control_half == 0x38) {
    control_half = 0x2E;
  }
}

}  // namespace arpk
