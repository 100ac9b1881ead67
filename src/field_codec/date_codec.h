// Date fields between the working form (the date number as a 6-byte real:
// year * 10000 + month * 100 + day, or with the year less 1900 in style S)
// and the stored form (day byte, month byte, little-endian 16-bit year;
// bytes 4 and 5 left alone), inline over raw bytes for the access layer's
// per-record conversion; EncodeDate and DecodeDate of field_codec.h are
// these. The conversions are defined through text: the number written in 8
// columns and cut into pieces, and the pieces written back into an
// 8-character scratch text and read as a number. Dates in the ordinary
// range take an arithmetic path that gives the same results; the rest
// (negative date numbers, 100000000 or more) walk the text itself, out of
// line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "field_codec/real48.h"
#include "record_manager/byte_order.h"

namespace arpk::date_slot {

constexpr int kScratchLength = 8;
constexpr int kStyleSYearOffset = 1900;
constexpr int64_t kStyleSNumberOffset = 19000000;
constexpr uint32_t kLargestPlainDate = 99999999;

struct DateParts {
  int year = 0, month = 0, day = 0;
};

// The pieces of the date number's 8-column text, by the text itself.
DateParts PartsFromText(std::span<const uint8_t, 6> real);

inline DateParts PartsOf(std::span<const uint8_t, 6> real) {
  if (std::optional<uint32_t> n = RealToSmallWhole(real, kLargestPlainDate)) {
    // The text is exactly 8 digits.
    return DateParts{static_cast<int>(*n / 10000), static_cast<int>(*n / 100 % 100),
                     static_cast<int>(*n % 100)};
  }
  return PartsFromText(real);
}

inline void Encode(std::span<uint8_t, 6> slot, bool style_s) {
  DateParts d = PartsOf(slot);
  if (style_s) d.year += kStyleSYearOffset;
  auto year = static_cast<uint16_t>(d.year);
  slot[0] = static_cast<uint8_t>(d.day);
  slot[1] = static_cast<uint8_t>(d.month);
  StoreWord(slot.data() + 2, year);
}

inline constexpr std::array<uint64_t, 12> kPowersOfTen = {
    1,       10,       100,       1000,       10000,       100000,
    1000000, 10000000, 100000000, 1000000000, 10000000000, 100000000000};

inline void Decode(std::span<uint8_t, 6> slot, bool style_s) {
  uint32_t day = slot[0];
  uint32_t month = slot[1];
  uint32_t year = LoadWord(slot.data() + 2);
  // The scratch text is year (4 wide), month (2 wide), day (2 wide), blanks
  // turned to zeros: the digits of one number. Wider pieces push the text
  // past 8 characters, and the characters beyond the 8th are dropped.
  if (year < 10000 && month < 100 && day < 100) {
    auto number = static_cast<int64_t>((year * 100 + month) * 100 + day);
    WholeToReal(style_s ? number - kStyleSNumberOffset : number, slot);
    return;
  }
  int month_width = month < 100 ? 2 : 3;
  int day_width = day < 100 ? 2 : 3;
  int length = (year < 10000 ? 4 : 5) + month_width + day_width;
  uint64_t digits = (year * kPowersOfTen[month_width] + month) * kPowersOfTen[day_width] + day;
  if (length > kScratchLength) digits /= kPowersOfTen[length - kScratchLength];
  auto number = static_cast<int64_t>(digits);
  if (style_s) number -= kStyleSNumberOffset;
  WholeToReal(number, slot);  // below 10^8 in magnitude
}

}  // namespace arpk::date_slot
