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
#include <cstdint>

#include "recman/field_codec.h"
#include "recman/number_text.h"

namespace arpk {

namespace {

constexpr int kScratchLength = 8;
constexpr int kStyleSYearOffset = 1900;
constexpr int64_t kStyleSNumberOffset = 19000000;
constexpr double kLargestPlainDate = 99999999;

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

DateParts PartsOf(double date_number) {
  if (date_number > -0.5 && date_number < kLargestPlainDate + 0.5) {
    // Rounds to 0 ... 99999999: the text is exactly 8 digits.
    auto n = static_cast<int64_t>(date_number);
    if (date_number - static_cast<double>(n) >= 0.5) ++n;
    return DateParts{static_cast<int>(n / 10000), static_cast<int>(n / 100 % 100),
                     static_cast<int>(n % 100)};
  }
  return PartsFromText(date_number);
}

int DecimalWidth(uint32_t v) {
  int width = 1;
  while (v >= 10) v /= 10, ++width;
  return width;
}

uint64_t PowerOfTen(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

void EncodeDate(std::span<uint8_t, 6> slot, char style) {
  DateParts d = PartsOf(RealToDouble(slot.first<6>()));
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
  int month_width = std::max(2, DecimalWidth(month));
  int day_width = std::max(2, DecimalWidth(day));
  int length = std::max(4, DecimalWidth(year)) + month_width + day_width;
  uint64_t digits = (year * PowerOfTen(month_width) + month) * PowerOfTen(day_width) + day;
  if (length > kScratchLength) digits /= PowerOfTen(length - kScratchLength);
  auto number = static_cast<int64_t>(digits);
  if (IsStyleS(style)) number -= kStyleSNumberOffset;
  // A whole number below 10^8 is exact in the 6-byte real.
  std::array<uint8_t, 6> real = *DoubleToReal(static_cast<double>(number));
  std::copy(real.begin(), real.end(), slot.begin());
}

}  // namespace arpk
