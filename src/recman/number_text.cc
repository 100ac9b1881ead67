// Whole-number text and the digit filter; see number_text.h.
#include "recman/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "recman/field_codec.h"

namespace arpk {

namespace {

constexpr size_t kFilterLimit = 80;

bool KeptByFilter(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

size_t FormatWhole(double value, size_t width, std::span<char, kWholeTextMax> out) {
  char digits[kWholeTextMax];
  size_t length = 0;
  bool negative = false;
  if (std::fabs(value) < 0x1p63) {
    // Below 2^63 the whole part fits an integer and value - whole part is
    // exact, so the half test is exact too.
    int64_t whole = static_cast<int64_t>(value);
    double rest = value - static_cast<double>(whole);
    uint64_t magnitude = whole < 0 ? 0 - static_cast<uint64_t>(whole) : whole;
    if (std::fabs(rest) >= 0.5) ++magnitude;
    negative = value < 0 && magnitude != 0;
    char* end = digits + kWholeTextMax;
    char* p = end;
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    length = static_cast<size_t>(end - p);
    std::copy(p, end, digits);
  } else {
    // 2^63 or more is whole already; the C library writes its exact digits.
    negative = std::signbit(value) && !std::isnan(value);
    int n = std::snprintf(digits, sizeof digits, "%.0f", std::fabs(value));
    length = n > 0 ? static_cast<size_t>(n) : 0;
  }
  size_t text_length = length + (negative ? 1 : 0);
  size_t pad = width > text_length ? std::min(width, kWholeTextMax) - text_length : 0;
  char* o = out.data();
  std::fill(o, o + pad, ' ');
  o += pad;
  if (negative) *o++ = '-';
  std::copy(digits, digits + length, o);
  return pad + text_length;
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
