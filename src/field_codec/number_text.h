// Whole-number text as the legacy runtime wrote a real with a width and no
// decimals: the value rounded to a whole number (halves away from zero),
// right-aligned with leading blanks, "-" before a negative result, wider
// when the digits need more room. Written into a caller's buffer so the
// hot paths (screen counters, keys, dates) allocate nothing.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "record_manager/byte_order.h"

namespace arpk {

// Room for the text of any double: a sign and 309 digits, or a wide padding.
constexpr size_t kWholeTextMax = 320;

namespace whole_text {

// Any value, any width.
size_t FormatAny(double value, size_t width, std::span<char, kWholeTextMax> out);

inline constexpr std::array<uint64_t, 20> kPowersOfTen = [] {
  std::array<uint64_t, 20> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// "00" to "99", two characters each.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The number of decimal digits of `v` (1 for 0): log10 estimated from the
// bit width (1233 / 4096 is just below log10 2) and mended by one
// comparison.
template <typename Unsigned>
size_t DecimalDigits(Unsigned v) {
  size_t estimate = (static_cast<size_t>(std::bit_width(v | 1u)) * 1233) >> 12;
  return estimate + ((v | 1u) >= kPowersOfTen[estimate] ? 1 : 0);  // 0 has one digit too
}

// Writes the digits of `v`, two at a time, so that the last one lies just
// before `end`.
template <typename Unsigned>
void WriteDigits(Unsigned v, char* end) {
  while (v >= 100) {
    const char* pair = &kDigitPairs[2 * (v % 100)];
    v /= 100;
    *--end = pair[1];
    *--end = pair[0];
  }
  if (v >= 10) {
    *--end = kDigitPairs[2 * v + 1];
    *--end = kDigitPairs[2 * v];
  } else {
    *--end = static_cast<char>('0' + v);
  }
}

inline constexpr uint64_t kEightBlanks = 0x2020202020202020;

// Eight characters, the first in the low byte of `chars`, to `out`.
inline void StoreChars(char* out, uint64_t chars) {
  StoreLittleEndian<8>(reinterpret_cast<uint8_t*>(out), chars);
}

// Two digits of the table as the low 16 bits of a word, the first lowest.
inline uint64_t DigitPair(uint32_t n) {
  return static_cast<uint64_t>(static_cast<uint8_t>(kDigitPairs[2 * n])) |
         static_cast<uint64_t>(static_cast<uint8_t>(kDigitPairs[2 * n + 1])) << 8;
}

// A whole-number text of at most 8 characters right-aligned in 8 columns,
// held in one word: the first character in the low byte of `chars`;
// `length` counts the characters without the padding.
struct WholeTextWord {
  uint64_t chars;
  size_t length;
};

// The text of `value` in 8 columns (rounded, halves away from zero; "-"
// before a negative result), built in a register: a caller that moves the
// text as one word does not wait for eight byte stores to land, as it does
// after FormatWhole. False when the magnitude is 2^31 or more or the text
// needs more than 8 columns.
inline bool WholeText8(double value, WholeTextWord& out) {
  if (!(std::fabs(value) < 0x1p31)) return false;
  // The whole part fits an int32_t and value - whole part is exact, so the
  // half test is exact too.
  auto whole = static_cast<int32_t>(value);
  double rest = value - static_cast<double>(whole);
  uint32_t magnitude = whole < 0 ? 0u - static_cast<uint32_t>(whole) : static_cast<uint32_t>(whole);
  if (std::fabs(rest) >= 0.5) ++magnitude;  // at most 2^31
  bool negative = value < 0 && magnitude != 0;
  if (magnitude >= (negative ? 10000000u : 100000000u)) return false;
  size_t digits = DecimalDigits(magnitude);
  // Eight digits with leading zeros, two at a time; then the leading zeros
  // become blanks, and the sign goes before the first digit.
  uint32_t high = magnitude / 10000, low = magnitude % 10000;
  uint64_t chars = DigitPair(high / 100) | DigitPair(high % 100) << 16 |
                   DigitPair(low / 100) << 32 | DigitPair(low % 100) << 48;
  size_t lead = 8 - digits;  // 0 to 7
  uint64_t padding = lead == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * lead);
  chars = (chars & ~padding) | (kEightBlanks & padding);
  if (negative)
    chars = (chars & ~(uint64_t{0xFF} << (8 * (lead - 1)))) | uint64_t{'-'} << (8 * (lead - 1));
  out = WholeTextWord{chars, digits + (negative ? 1 : 0)};
  return true;
}

// Magnitudes below 2^31 and widths up to 8: the counters, keys and dates.
// The whole part fits an int32_t and value - whole part is exact, so the
// half test is exact too.
inline size_t FormatSmall(double value, size_t width, char* out) {
  auto whole = static_cast<int32_t>(value);
  double rest = value - static_cast<double>(whole);
  uint32_t magnitude = whole < 0 ? 0u - static_cast<uint32_t>(whole) : static_cast<uint32_t>(whole);
  if (std::fabs(rest) >= 0.5) ++magnitude;  // at most 2^31
  bool negative = value < 0 && magnitude != 0;
  size_t length = DecimalDigits(magnitude) + (negative ? 1 : 0);
  size_t pad = width > length ? width - length : 0;
  std::memcpy(out, "        ", 8);  // all the padding a width of 8 can need
  if (negative) out[pad] = '-';
  WriteDigits(magnitude, out + pad + length);
  return pad + length;
}

}  // namespace whole_text

// Writes `value` as whole-number text right-aligned in `width` (at most
// kWholeTextMax) and returns its length. A negative value that rounds to 0
// gives "0" without a sign: the rounded number is zero, which is not
// negative. Infinities and NaN, which no 6-byte real holds, give "inf",
// "-inf" and "nan". Inline for the common small numbers, which take no
// call.
inline size_t FormatWhole(double value, size_t width, std::span<char, kWholeTextMax> out) {
  if (width <= 8 && std::fabs(value) < 0x1p31)
    return whole_text::FormatSmall(value, width, out.data());
  return whole_text::FormatAny(value, width, out);
}

// Every character other than "+", "-", "." and digits becomes "0".
void FilterDigitsInPlace(std::span<char> text);

}  // namespace arpk
