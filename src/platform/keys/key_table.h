// Key presses as a terminal reports them (a named key or a character, with
// Shift, Ctrl and Alt) and the codes the PC keyboard gave for them: a
// character code, an extended code (sent as 0 and then the code), nothing
// where the PC had no code, or a refusal for a character that code page 437
// cannot show. One table of named keys and one of Alt characters decide it;
// like the PC's keyboard routine, Alt wins over Ctrl and Ctrl over Shift.
#pragma once

#include <cstdint>

namespace arpk {

enum class NamedKey : uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kTab,
  kEnter,
  kEscape,
  kBackspace,
  kCenter,  // the middle key of the keypad without Num Lock: no PC code
};

// F1 to F12 by number; `n` must lie in 1..12.
constexpr NamedKey FunctionKey(int n) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1);
}

struct KeyMods {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// One key press: a named key, or a Unicode character typed with modifiers.
struct KeyPress {
  bool named = false;
  NamedKey key = NamedKey::kEscape;
  char32_t ch = 0;
  KeyMods mods;

  static constexpr KeyPress Named(NamedKey key, KeyMods mods = {}) { return {true, key, 0, mods}; }
  static constexpr KeyPress Char(char32_t ch, KeyMods mods = {}) {
    return {false, NamedKey::kEscape, ch, mods};
  }
};

// What the PC keyboard delivered for a key press.
struct PcCode {
  enum class Kind : uint8_t {
    kNone,      // the PC had no code for it: nothing is delivered
    kChar,      // a character code
    kExtended,  // 0 followed by `code`
    kRefused,   // a character without a code-page-437 form
  };
  Kind kind = Kind::kNone;
  uint8_t code = 0;
};

PcCode PcCodeFor(const KeyPress& press);

// The key press that Esc followed by `ch` stands for: Alt with that key
// (Esc Tab is Shift+Tab, as the Linux console sends it).
KeyPress AltPrefixed(char32_t ch);

}  // namespace arpk
