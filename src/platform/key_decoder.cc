// STUB: replaced by the real decoder at merge
// A stand-in for the key decoder so the consoles build and can be tried:
// printable characters through code page 437, Enter, a lone Esc (resolved
// by Timeout), DEL and ^H as Backspace, and the Left key.
#include "platform/key_decoder.h"

#include <curses.h>

#include "platform/cp437.h"

namespace arpk {

KeyDecoder::KeyDecoder() = default;
KeyDecoder::~KeyDecoder() = default;

void KeyDecoder::PushChar(char32_t ch) {
  if (!pending_.empty()) Timeout();
  if (ch == 27) {
    pending_.push_back(ch);
    return;
  }
  if (ch == 127 || ch == 8) {
    codes_.push_back(8);
    return;
  }
  if (auto code = UnicodeToCp437(ch)) {
    codes_.push_back(*code);
  } else {
    ++refusals_;
  }
}

void KeyDecoder::PushKey(int code, std::string_view) {
  if (!pending_.empty()) Timeout();
  switch (code) {
    case KEY_LEFT:
      codes_.push_back(0);
      codes_.push_back(0x4B);
      break;
    case KEY_ENTER:
      codes_.push_back(13);
      break;
    case KEY_BACKSPACE:
      codes_.push_back(8);
      break;
    default:
      break;
  }
}

void KeyDecoder::Timeout() {
  for (char32_t ch : pending_) codes_.push_back(static_cast<uint8_t>(ch));
  pending_.clear();
}

bool KeyDecoder::Pending() const { return !pending_.empty(); }

}  // namespace arpk
