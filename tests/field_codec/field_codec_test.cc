// The field codec against fixed byte patterns: numbers in the 6-byte real
// and as doubles, the stored date table and its edge cases, the digit
// filter and the six-column number text.
#include "field_codec/field_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "support/too_large_numbers.h"

namespace arpk {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof part, "%02X ", b);
    out += part;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::array<uint8_t, 6> Real(double value) {
  std::optional<std::array<uint8_t, 6>> real = DoubleToReal(value);
  EXPECT_TRUE(real) << value;
  return real.value_or(std::array<uint8_t, 6>{});
}

struct NumberCase {
  double value;
  Bytes real;
  Bytes stored;  // the IEEE double, least significant byte first
};

const NumberCase kNumberCases[] = {
    {0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {1, {0x81, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    {1234, {0x8B, 0, 0, 0, 0x40, 0x1A}, {0, 0, 0, 0, 0, 0x48, 0x93, 0x40}},
    {-1, {0x81, 0, 0, 0, 0, 0x80}, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}},
    {0.5, {0x80, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
    {-2.5, {0x82, 0, 0, 0, 0, 0xA0}, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
    // 2^-128, the smallest magnitude.
    {0x1p-128, {0x01, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0xF0, 0x37}},
    // (2 - 2^-39) * 2^126, the largest.
    {0x1.fffffffffep126,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
     {0, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0xDF, 0x47}},
    // 2^40 - 1, the largest whole number with every unit exact.
    {1099511627775.0,
     {0xA8, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
     {0, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0x6F, 0x42}},
};

TEST(NumberCodec, WorkingAndStoredForms) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Hex(Real(c.value)), Hex(c.real));
    std::array<uint8_t, 6> real;
    std::copy(c.real.begin(), c.real.end(), real.begin());
    EXPECT_EQ(RealToDouble(real), c.value);

    // Bytes 6 and 7 of the working form are not part of the number.
    std::array<uint8_t, 8> slot{};
    std::copy(c.real.begin(), c.real.end(), slot.begin());
    slot[6] = 0xAA;
    slot[7] = 0x55;
    EncodeNumber(slot);
    EXPECT_EQ(Hex(slot), Hex(c.stored));

    EXPECT_TRUE(DecodeNumber(slot).ok());
    Bytes expected = c.real;
    expected.push_back(c.stored[6]);  // the double's bytes 6 and 7 stay
    expected.push_back(c.stored[7]);
    EXPECT_EQ(Hex(slot), Hex(expected));
  }
}

TEST(NumberCodec, ExponentZeroIsZeroWhateverTheRest) {
  std::array<uint8_t, 8> slot = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
  EXPECT_EQ(RealToDouble(std::span<const uint8_t, 6>(slot.data(), 6)), 0.0);
  EncodeNumber(slot);
  EXPECT_EQ(Hex(slot), "00 00 00 00 00 00 00 00");
}

TEST(NumberCodec, DecodingRoundsTheFractionTiesAwayFromZero) {
  struct Case {
    double stored;
    double working;
  };
  const Case cases[] = {
      {1 + 0x1p-40, 1 + 0x1p-39},            // a tie
      {-(1 + 0x1p-40), -(1 + 0x1p-39)},      // a tie below zero
      {1 + 0x1p-40 - 0x1p-52, 1},            // just below the tie
      {1 + 0x1p-40 + 0x1p-52, 1 + 0x1p-39},  // just above it
      {2 - 0x1p-41, 2},                      // the carry raises the exponent
      {0x1p-128 * (1 - 0x1p-53), 0},         // below 2^-128 before rounding
      {0x1p-129, 0},
      {-0.0, 0},
      {std::numeric_limits<double>::denorm_min(), 0},
      {-std::numeric_limits<double>::denorm_min(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Hex(Real(c.stored)), Hex(Real(c.working)));
  }
  // Zero has one form: six zero bytes, never a negative zero.
  EXPECT_EQ(Hex(Real(-0x1p-140)), "00 00 00 00 00 00");
}

TEST(NumberCodec, DecodingTooLargeIsAnsweredWithTheValue) {
  for (double value : testing::kTooLargeForTheWorkingForm) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(DoubleToReal(value));
    std::array<uint8_t, 8> slot;
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) slot[i] = static_cast<uint8_t>(bits >> (8 * i));
    const std::array<uint8_t, 8> before = slot;
    CodecStatus decoded = DecodeNumber(slot);
    EXPECT_FALSE(decoded.ok());
    EXPECT_EQ(std::bit_cast<uint64_t>(decoded.value()), bits);
    EXPECT_EQ(slot, before);  // left as it was
  }
}

struct DateCase {
  char style;
  double date_number;
  Bytes stored;  // bytes 0 to 3; bytes 4 and 5 are the working form's
};

const DateCase kEncodeCases[] = {
    {'L', 20231231, {0x1F, 0x0C, 0xE7, 0x07}},
    {'S', 991231, {0x1F, 0x0C, 0xCF, 0x07}},
    {'S', 1050102, {0x02, 0x01, 0xD5, 0x07}},
    {'s', 1050102, {0x02, 0x01, 0xD5, 0x07}},
    {'l', 20231231, {0x1F, 0x0C, 0xE7, 0x07}},
    {'S', 0, {0x00, 0x00, 0x6C, 0x07}},
    {'L', 0, {0x00, 0x00, 0x00, 0x00}},
    {'S', 1231, {0x1F, 0x0C, 0x6C, 0x07}},        // day 31, month 12, year 1900
    {'L', 20230230, {0x1E, 0x02, 0xE7, 0x07}},    // no calendar test
    {'L', 20230001, {0x01, 0x00, 0xE7, 0x07}},    // month 0 passes through
    {'L', 123456789, {0x4E, 0x38, 0xD2, 0x04}},   // 1234 56 78: the first 8 characters
    {'L', 99999999.5, {0x00, 0x00, 0xE8, 0x03}},  // rounds to 100000000: 1000 00 00
    {'L', 20231230.5, {0x1F, 0x0C, 0xE7, 0x07}},  // rounded before it is split
    {'L', 20231230.49, {0x1E, 0x0C, 0xE7, 0x07}},
    {'L', -0.4, {0x00, 0x00, 0x00, 0x00}},       // rounds to 0
    {'L', -5, {0xFB, 0x00, 0x00, 0x00}},         // "000000-5": day -5
    {'S', -1, {0xFF, 0x00, 0x6C, 0x07}},         // day -1, year 1900
    {'L', -123, {0x17, 0xFF, 0x00, 0x00}},       // "0000-123": month -1, day 23
    {'L', -1234, {0x22, 0x0C, 0x00, 0x00}},      // "000-1234": year "000-" counts as 0
    {'L', -20231231, {0x17, 0x1F, 0x36, 0xFF}},  // "-2023123": year -202
    {'S', -20231231, {0x17, 0x1F, 0xA2, 0x06}},  // -202 + 1900
    {'L', 0x1p70, {0x10, 0x3B, 0x9C, 0x04}},     // 1180591620717411303424: 1180 59 16
};

TEST(DateCodec, EncodeStoresDayMonthYearAndLeavesBytes4And5) {
  for (const DateCase& c : kEncodeCases) {
    SCOPED_TRACE(::testing::Message() << c.style << " " << c.date_number);
    std::array<uint8_t, 6> working = Real(c.date_number);
    std::array<uint8_t, 6> slot = working;
    EncodeDate(slot, c.style);
    Bytes expected = c.stored;
    expected.push_back(working[4]);
    expected.push_back(working[5]);
    EXPECT_EQ(Hex(slot), Hex(expected));
  }
}

TEST(DateCodec, StoredDateTable) {
  // All six bytes, as a field in the record holds them.
  struct Case {
    char style;
    double date_number;
    Bytes stored;
  };
  const Case cases[] = {
      {'L', 20231231, {0x1F, 0x0C, 0xE7, 0x07, 0x5A, 0x1A}},
      {'S', 991231, {0x1F, 0x0C, 0xCF, 0x07, 0xFF, 0x71}},
      {'S', 1050102, {0x02, 0x01, 0xD5, 0x07, 0x2F, 0x00}},
      {'S', 0, {0x00, 0x00, 0x6C, 0x07, 0x00, 0x00}},
      {'L', 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.style << " " << c.date_number);
    std::array<uint8_t, 6> working = Real(c.date_number);
    std::array<uint8_t, 6> slot = working;
    EncodeDate(slot, c.style);
    EXPECT_EQ(Hex(slot), Hex(c.stored));
    DecodeDate(slot, c.style);
    EXPECT_EQ(Hex(slot), Hex(working));
  }
}

TEST(DateCodec, DecodeReadsTheScratchText) {
  struct Case {
    char style;
    Bytes stored;  // day, month, year low, year high
    double date_number;
  };
  const Case cases[] = {
      {'S', {0x02, 0x01, 0xD5, 0x07}, 1050102},  // "2005 1 2" -> 20050102
      {'L', {0x02, 0x01, 0xD5, 0x07}, 20050102},
      {'X', {0x02, 0x01, 0xD5, 0x07}, 20050102},   // any other letter: style L
      {'S', {0x00, 0x00, 0x00, 0x00}, -19000000},  // "   0 0 0"
      {'L', {0x07, 0x06, 0x39, 0x30}, 12345060},   // "12345 6 7" keeps "12345 6 "
      {'S', {0x07, 0x06, 0x39, 0x30}, -6654940},
      {'L', {0x04, 0x7B, 0xE7, 0x07}, 20231230},  // month 123: "2023123 4" keeps "2023123 "
      {'L', {0xFF, 0xFF, 0xFF, 0xFF}, 65535255},  // the day is dropped whole
      {'L', {0x1F, 0x0C, 0x0C, 0x00}, 121231},    // year 12: "  12"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.style << " " << Hex(c.stored));
    std::array<uint8_t, 6> slot = {c.stored[0], c.stored[1], c.stored[2], c.stored[3], 0xAA, 0xBB};
    DecodeDate(slot, c.style);
    EXPECT_EQ(Hex(slot), Hex(Real(c.date_number)));
  }
}

TEST(FilterDigits, KeepsSignsPointsAndDigitsOfTheFirst80) {
  struct Case {
    std::string text;
    std::string filtered;
  };
  const Case cases[] = {
      {"", ""},
      {"  1234", "001234"},
      {"1234    ", "12340000"},
      {"12a4", "1204"},
      {"12.3.4", "12.3.4"},
      {"+-.0123456789", "+-.0123456789"},
      {"\xC4/:*\x7F", "00000"},
      {std::string(79, 'x') + "12", std::string(79, '0') + "1"},
      {std::string(100, '7'), std::string(80, '7')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilterDigits(c.text), c.filtered) << '"' << c.text << '"';
  }
}

TEST(SixColumnText, RoundsAlignsAndWidens) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {0, "     0"},
      {7, "     7"},
      {1234, "  1234"},
      {999999, "999999"},
      {1234567, "1234567"},
      {-5, "    -5"},
      {-12345, "-12345"},
      {-123456, "-123456"},
      {2.5, "     3"},
      {-2.5, "    -3"},
      {3.5, "     4"},
      {0.49999999999999994, "     0"},
      {-0.4, "     0"},  // a negative value that rounds to 0 has no sign
      {-0.0, "     0"},
      {1099511627775, "1099511627775"},
      {0x1p63, "9223372036854775808"},
      {-1e20, "-100000000000000000000"},
      {0x1p127, "170141183460469231731687303715884105728"},
  };
  for (const Case& c : cases) EXPECT_EQ(SixColumnText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace arpk
