// Numbers and dates of the record buffer between their working form (the
// 6-byte real: exponent biased by 129, 39-bit fraction, sign bit) and their
// stored forms (IEEE double; the record manager's 4-byte date), converted in
// place. Pure functions over byte spans; the only failure, a stored number
// too large for the 6-byte real, ends the program with run-time error 205.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace arpk {

// The value of a 6-byte real.
double RealToDouble(std::span<const uint8_t, 6> real);
// The nearest 6-byte real (fraction rounded to 39 bits, ties away from
// zero; below 2^-128 gives zero), or nothing when the value is 2^127 or more
// after rounding, an infinity or a NaN.
std::optional<std::array<uint8_t, 6>> DoubleToReal(double value);

void EncodeNumber(std::span<uint8_t, 8> slot);
void DecodeNumber(std::span<uint8_t, 8> slot);
void EncodeDate(std::span<uint8_t, 6> slot, char style);
void DecodeDate(std::span<uint8_t, 6> slot, char style);

// Every character but "+", "-", "." and digits becomes "0", in the first
// 80 characters of `text`.
std::string FilterDigits(std::string_view text);

// The six-column number text: rounded to a whole number (halves away from
// zero), right-aligned in 6 columns, "-" before a negative number, wider
// when it needs more than 6 characters.
std::string SixColumnText(double value);

}  // namespace arpk
