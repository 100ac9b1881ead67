// Date fields between the working form (the date number as a 6-byte real:
// year * 10000 + month * 100 + day, or with the year less 1900 in style S)
// and the stored form (day byte, month byte, little-endian 16-bit year;
// bytes 4 and 5 left alone). The conversions are defined through text: the
// number written in 8 columns and cut into pieces, and the pieces written
// back into an 8-character scratch text and read as a number. Dates in the
// ordinary range take an arithmetic path that gives the same results; the
// rest (negative date numbers, 100000000 or more) walk the text itself, in
// a stack buffer.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "recman/field_codec.h"
#include "recman/number_text.h"
#include "recman/real48.h"

namespace arpk {

namespace {

constexpr int kScratchLength = 8;
constexpr int kStyleSYearOffset = 1900;
constexpr int64_t kStyleSNumberOffset = 19000000;
constexpr uint32_t kLargestPlainDate = 99999999;

bool IsStyleS(char style) { return style == 'S' || style == 's'; }

struct DateParts {
  int year = 0, month = 0, day = 0;
};

// A piece of the filtered text read as an integer: an optional sign and at
// least one digit, nothing else; any other piece counts as 0.
int ReadPiece(const char* text, int length) {
  int i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == length) return 0;
  int value = 0;
  for (; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// The pieces of the date number's 8-column text, by the text itself.
DateParts PartsFromText(double date_number) {
  char text[kWholeTextMax];
  FormatWhole(date_number, kScratchLength, text);  // at least 8 long; the first 8 count
  FilterDigitsInPlace(std::span<char>(text, kScratchLength));
  return DateParts{ReadPiece(text, 4), ReadPiece(text + 4, 2), ReadPiece(text + 6, 2)};
}

DateParts PartsOf(std::span<const uint8_t, 6> real) {
  if (std::optional<uint32_t> n = RealToSmallWhole(real, kLargestPlainDate)) {
    // The text is exactly 8 digits.
    return DateParts{static_cast<int>(*n / 10000), static_cast<int>(*n / 100 % 100),
                     static_cast<int>(*n % 100)};
  }
  return PartsFromText(RealToDouble(real));
}

constexpr std::array<uint64_t, 12> kPowersOfTen = {
    1,       10,       100,       1000,       10000,       100000,
    1000000, 10000000, 100000000, 1000000000, 10000000000, 100000000000};

}  // namespace

void EncodeDate(std::span<uint8_t, 6> slot, char style) {
  DateParts d = PartsOf(slot);
  if (IsStyleS(style)) d.year += kStyleSYearOffset;
  auto year = static_cast<uint16_t>(d.year);
  slot[0] = static_cast<uint8_t>(d.day);
  slot[1] = static_cast<uint8_t>(d.month);
  slot[2] = static_cast<uint8_t>(year);
  slot[3] = static_cast<uint8_t>(year >> 8);
}

void DecodeDate(std::span<uint8_t, 6> slot, char style) {
  uint32_t day = slot[0];
  uint32_t month = slot[1];
  uint32_t year = slot[2] | (uint32_t{slot[3]} << 8);
  // The scratch text is year (4 wide), month (2 wide), day (2 wide), blanks
  // turned to zeros: the digits of one number. Wider pieces push the text
  // past 8 characters, and the characters beyond the 8th are dropped.
  int month_width = month < 100 ? 2 : 3;
  int day_width = day < 100 ? 2 : 3;
  int length = (year < 10000 ? 4 : 5) + month_width + day_width;
  uint64_t digits = (year * kPowersOfTen[month_width] + month) * kPowersOfTen[day_width] + day;
  if (length > kScratchLength) digits /= kPowersOfTen[length - kScratchLength];
  auto number = static_cast<int64_t>(digits);
  if (IsStyleS(style)) number -= kStyleSNumberOffset;
  WholeToReal(number, slot);  // below 10^8 in magnitude
}

}  // namespace arpk
