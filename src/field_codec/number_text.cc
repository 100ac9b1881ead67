// Whole-number text and the digit filter; see number_text.h.
#include "field_codec/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "field_codec/field_codec.h"

namespace arpk {

namespace {

constexpr size_t kFilterLimit = 80;

bool KeptByFilter(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// 2^63 or more is whole already, and the C library writes its exact digits;
// infinities and NaN come out as the C library names them.
size_t FormatLarge(double value, size_t width, std::span<char, kWholeTextMax> out) {
  char digits[kWholeTextMax];
  bool negative = std::signbit(value) && !std::isnan(value);
  int n = std::snprintf(digits, sizeof digits, "%.0f", std::fabs(value));
  size_t length = n > 0 ? static_cast<size_t>(n) : 0;
  size_t pad = width > length + negative ? width - length - negative : 0;
  char* o = std::fill_n(out.data(), pad, ' ');
  if (negative) *o++ = '-';
  std::copy(digits, digits + length, o);
  return pad + negative + length;
}

}  // namespace

size_t whole_text::FormatAny(double value, size_t width, std::span<char, kWholeTextMax> out) {
  width = std::min(width, kWholeTextMax);
  if (!(std::fabs(value) < 0x1p63)) return FormatLarge(value, width, out);
  // Below 2^63 the whole part fits an integer and value - whole part is
  // exact, so the half test is exact too.
  auto whole = static_cast<int64_t>(value);
  double rest = value - static_cast<double>(whole);
  uint64_t magnitude = whole < 0 ? 0 - static_cast<uint64_t>(whole) : whole;
  if (std::fabs(rest) >= 0.5) ++magnitude;
  bool negative = value < 0 && magnitude != 0;
  size_t length = DecimalDigits(magnitude) + (negative ? 1 : 0);
  size_t pad = width > length ? width - length : 0;
  char* o = out.data();
  std::fill_n(o, pad, ' ');
  if (negative) o[pad] = '-';
  WriteDigits(magnitude, o + pad + length);
  return pad + length;
}

void FilterDigitsInPlace(std::span<char> text) {
  for (char& c : text) {
    if (!KeptByFilter(c)) c = '0';
  }
}

std::string FilterDigits(std::string_view text) {
  std::string out(text.substr(0, kFilterLimit));
  FilterDigitsInPlace(out);
  return out;
}

std::string SixColumnText(double value) {
  char text[kWholeTextMax];
  return std::string(text, FormatWhole(value, 6, text));
}

}  // namespace arpk
