// Whole-number text as the legacy runtime wrote a real with a width and no
// decimals: the value rounded to a whole number (halves away from zero),
// right-aligned with leading blanks, "-" before a negative result, wider
// when the digits need more room. Written into a caller's buffer so the
// hot paths (screen counters, keys, dates) allocate nothing.
#pragma once

#include <cstddef>
#include <span>

namespace arpk {

// Room for the text of any double: a sign and 309 digits, or a wide padding.
constexpr size_t kWholeTextMax = 320;

// Writes `value` as whole-number text right-aligned in `width` (at most
// kWholeTextMax) and returns its length. A negative value that rounds to 0
// gives "0" without a sign: the rounded number is zero, which is not
// negative. Infinities and NaN, which no 6-byte real holds, give "inf",
// "-inf" and "nan".
size_t FormatWhole(double value, size_t width, std::span<char, kWholeTextMax> out);

// Every character other than "+", "-", "." and digits becomes "0".
void FilterDigitsInPlace(std::span<char> text);

}  // namespace arpk
