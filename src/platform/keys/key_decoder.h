// Terminal input to PC key codes. ncurses (keypad mode) turns the escape
// sequences that the terminfo entry knows into key codes; everything else
// arrives as characters. The decoder takes both, parses the standard forms
// that ncurses leaves raw (CSI and SS3 with a modifier parameter, CSI u,
// modifyOtherKeys, Esc as the Alt prefix) with one table-driven parser, and
// gives the PC keyboard's codes: a character code, or 0 followed by the
// extended code. UTF-8 input becomes code page 437; a character without a
// code-page-437 form is refused (the caller rings the bell). A sequence the
// tables do not know is swallowed.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keys/key_table.h"

namespace arpk {

class KeyDecoder {
 public:
  KeyDecoder();
  ~KeyDecoder();

  // A character as ncurses' wget_wch delivered it (OK result).
  void PushChar(char32_t ch);
  // A key that ncurses decoded (a KEY_CODE_YES result of wget_wch), as the
  // key press its name means (KeyPressForName); nothing for a name that is
  // no key of the PC keyboard.
  void PushKey(std::optional<KeyPress> press);
  // No more input arrived within the Esc delay: a pending lone Esc (or an
  // unfinished sequence) is resolved now.
  void Timeout();
  // True while a sequence is half read and more input is expected.
  bool Pending() const;

  // The codes ready for the program, in order.
  bool Empty() const { return codes_.empty(); }
  uint8_t Pop() {
    uint8_t c = codes_.front();
    codes_.pop_front();
    return c;
  }
  // Characters refused since the last call (each asks for one bell).
  int TakeRefusals() {
    int n = refusals_;
    refusals_ = 0;
    return n;
  }

 private:
  void Emit(const KeyPress& press);
  void EmitEsc() { codes_.push_back(0x1B); }
  // Resolves what is pending as if no more input follows.
  void Flush();

  std::deque<uint8_t> codes_;
  int refusals_ = 0;
  std::u32string pending_;  // raw characters of an unfinished sequence
  // An Esc came before the pending one: Alt, if a key sequence follows.
  bool alt_prefix_ = false;
  // A sequence grew too long: its remaining characters are dropped.
  bool skipping_ = false;
};

}  // namespace arpk
