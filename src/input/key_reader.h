// The key reader: one key press as a key pair, the character half for an
// ordinary character and the control half for every other key, in the
// program's code convention (the PC's extended codes, the five moved
// character codes 8, 9, 10, 13, 27 and the three remapped codes).
#pragma once

#include <cstdint>

#include "platform/console/console.h"

namespace arpk {

constexpr uint8_t EnterCode = 13;
constexpr uint8_t EscCode = 27;

struct KeyPair {
  uint8_t CharKey = 0;
  uint8_t ControlKey = 0;
};

void ReadKeyPair(Console& console, uint8_t& char_half, uint8_t& control_half);

}  // namespace arpk
