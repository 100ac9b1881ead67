// Numbers and dates of the record buffer between their working form (the
// 6-byte real: exponent biased by 129, 39-bit fraction, sign bit) and their
// stored forms (IEEE double; the record manager's 4-byte date), converted in
// place. Pure functions over byte spans; the only failure, a stored number
// too large for the 6-byte real, is answered as a status (codec_status.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "field_codec/codec_status.h"

namespace arpk {

// The value of a 6-byte real.
double RealToDouble(std::span<const uint8_t, 6> real);
// The nearest 6-byte real (fraction rounded to 39 bits, ties away from
// zero; a magnitude below 2^-128, taken before rounding, gives zero), or
// nothing when the value is 2^127 or more after rounding, an infinity or a
// NaN.
std::optional<std::array<uint8_t, 6>> DoubleToReal(double value);

// Number slot: the 6-byte real in bytes 0 to 5 (working form), the IEEE
// double in all 8, least significant byte first (stored form).
void EncodeNumber(std::span<uint8_t, 8> slot);
// Bytes 6 and 7 keep the double's. A double that does not fit the 6-byte
// real is answered as too large, the slot left as it was.
CodecStatus DecodeNumber(std::span<uint8_t, 8> slot);

// Date slot: the date number as a 6-byte real (working form); day, month
// and 16-bit year in bytes 0 to 3 (stored form), bytes 4 and 5 left as the
// working form had them. Style "S"/"s" counts years from 1900, "L"/"l" in
// full; any other letter is taken as "L" by both conversions. Results are
// those of the conversion through 8-character text, for every input.
void EncodeDate(std::span<uint8_t, 6> slot, char style);
void DecodeDate(std::span<uint8_t, 6> slot, char style);

// Every character but "+", "-", "." and digits becomes "0", in the first
// 80 characters of `text`.
std::string FilterDigits(std::string_view text);

// The six-column number text: rounded to a whole number (halves away from
// zero), right-aligned in 6 columns, "-" before a negative number, wider
// when it needs more than 6 characters. A negative value that rounds to 0
// gives "     0": the number written is zero, which has no sign. Up to 15
// characters (every whole number below 10^14) the text stays within the
// string's own storage: no allocation.
std::string SixColumnText(double value);

}  // namespace arpk
