// A count of the walk (TotalCount, PackCount) and its six-column text,
// kept in step. The count only goes up by one; its text goes up with it
// digit by digit, a carry now and then, so a walk does not format the count
// afresh for every record. The text is always the one SixColumnText makes
// of the count: a whole number right-aligned in 6 columns, wider when it
// needs more.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "field_codec/number_text.h"

namespace arpk {

class CountText {
 public:
  // A count of `start`, a whole number from 0 to 2^53.
  explicit CountText(double start = 0) : value_(start) {
    text_.fill(' ');
    char text[kWholeTextMax];
    length_ = FormatWhole(start, 6, text);
    std::copy(text, text + length_, text_.end() - length_);
  }

  double value() const { return value_; }
  std::string_view text() const { return {text_.end() - length_, length_}; }

  void AddOne() {
    value_ += 1;
    size_t i = kRoom - 1;
    while (text_[i] == '9') text_[i--] = '0';
    if (text_[i] != ' ') {
      ++text_[i];
      return;
    }
    // A new leading digit: in the blanks of the six columns, or widening.
    text_[i] = '1';
    if (kRoom - i > length_) length_ = kRoom - i;
  }

 private:
  // Whole numbers a double counts exactly have at most 16 digits.
  static constexpr size_t kRoom = 24;

  double value_;
  std::array<char, kRoom> text_;  // right-aligned, blanks before
  size_t length_;
};

}  // namespace arpk
