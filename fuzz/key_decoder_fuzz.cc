// Fuzzes the terminal input decoder: bytes as a terminal sends them (UTF-8,
// escape sequences), mixed with keys that ncurses decoded and with Esc
// delays running out, in and PC key codes out. Checks what the key reader
// relies on: every 0 is followed by its extended code, and after a timeout
// nothing is left half read.
//
// Input bytes: FEh is a timeout; FFh n is the ncurses key of entry n of a
// small table of key names; every other byte goes through the UTF-8
// decoder into the key decoder as a character.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/keys/key_decoder.h"
#include "platform/keys/utf8_decoder.h"
#include "platform/terminal/key_names.h"

namespace {

constexpr std::string_view kKeyNames[] = {
    "KEY_LEFT",      "KEY_RIGHT",  "KEY_UP",    "KEY_DOWN", "KEY_HOME",  "KEY_END",  "KEY_IC",
    "KEY_DC",        "KEY_NPAGE",  "KEY_PPAGE", "KEY_BTAB", "KEY_ENTER", "KEY_F(1)", "KEY_F(12)",
    "KEY_F(36)",     "KEY_F(63)",  "kLFT5",     "kRIT3",    "kUP7",      "kDN",      "kHOM6",
    "KEY_BACKSPACE", "KEY_RESIZE", "KEY_MOUSE", "",         "KEY_F(",    "k",        "kLFT99",
};
constexpr uint8_t kTimeout = 0xFE;
constexpr uint8_t kNcursesKey = 0xFF;

// Takes every code the decoder holds; a 0 must come with its extended code.
void Drain(arpk::KeyDecoder& decoder) {
  while (!decoder.Empty()) {
    if (decoder.Pop() == 0 && decoder.Empty()) std::abort();  // half a key pair
  }
  decoder.TakeRefusals();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  arpk::KeyDecoder decoder;
  arpk::Utf8Decoder utf8;
  std::u32string chars;
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte = data[i];
    if (byte == kTimeout) {
      utf8.Finish(chars);
      for (char32_t ch : chars) decoder.PushChar(ch);
      chars.clear();
      decoder.Timeout();
      if (decoder.Pending()) std::abort();  // a timeout resolves everything
    } else if (byte == kNcursesKey && i + 1 < size) {
      uint8_t n = data[++i];
      std::string_view name = kKeyNames[n % std::size(kKeyNames)];
      decoder.PushKey(arpk::KeyPressForName(name));
    } else {
      utf8.Push(byte, chars);
      for (char32_t ch : chars) decoder.PushChar(ch);
      chars.clear();
    }
    Drain(decoder);
  }
  utf8.Finish(chars);
  for (char32_t ch : chars) decoder.PushChar(ch);
  decoder.Timeout();
  if (decoder.Pending()) std::abort();
  Drain(decoder);
  return 0;
}
