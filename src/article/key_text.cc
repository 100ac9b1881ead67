// The key text made from the article number; see key_text.h.
#include "article/key_text.h"

#include <algorithm>
#include <ostream>

#include "field_codec/number_text.h"
#include "field_codec/real48.h"

namespace arpk {

namespace {
constexpr size_t kKeyTextLength = 8;
}  // namespace

// The six-column text, two blanks, cut to 8: always 8 characters, the
// six-column text being at least 6.
void KeyTextField::Make() const {
  char text[kWholeTextMax];
  const double value = real48::ToDouble(number_);
  whole_text::WholeTextWord eight;
  if (whole_text::WholeText8(value, eight)) {
    // In a register: the six-column text is the last 6, 7 or 8 of the
    // eight characters, the blanks follow it.
    size_t dropped = 8 - std::max<size_t>(6, eight.length);
    uint64_t chars = eight.chars;
    if (dropped > 0)
      chars = chars >> (8 * dropped) | whole_text::kEightBlanks << (64 - 8 * dropped);
    whole_text::StoreChars(text, chars);
  } else {
    size_t length = FormatWhole(value, 6, text);
    text[length] = ' ';  // a double's text leaves room for two more
    text[length + 1] = ' ';
  }
  text_.assign(text, kKeyTextLength);
  pending_ = false;
}

std::ostream& operator<<(std::ostream& out, const KeyTextField& a) { return out << a.str(); }

}  // namespace arpk
