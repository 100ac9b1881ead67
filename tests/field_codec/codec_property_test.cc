// The field codec against slow references written straight from the
// definitions: the 6-byte real through frexp and ldexp, and the
// six-column text and the date conversions through real text (the exact
// decimal expansion of the value, cut, filtered and read back piece by
// piece). Millions of values: random, boundary and tie patterns.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "field_codec/field_codec.h"
#include "field_codec/number_text.h"

namespace arpk {
namespace {

using Real = std::array<uint8_t, 6>;

// --- References ---------------------------------------------------------

double ReferenceValue(const Real& r) {
  // An exponent byte of 0 means zero whatever the other five bytes hold, so sign and fraction are
  // not looked at.
  if (r[0] == 0) return 0;
  uint64_t word = 0;
  // Byte 5 goes in first and ends up highest, giving a 40-bit word: bit 39 is the sign, the 39
  // bits below it the fraction.
  for (int i = 5; i >= 1; --i) word = (word << 8) | r[i];
  double f = static_cast<double>(word & ((uint64_t{1} << 39) - 1));
  // The leading 1 is implied and the exponent is biased by 129. For 8B 00 00 00 40 1A the exponent
  // is 139 - 129 = 10 and the fraction 420/2048, so the value is 1.205078125 * 1024 = 1234.
  double magnitude = std::ldexp(1 + std::ldexp(f, -39), r[0] - 129);
  return (word >> 39) ? -magnitude : magnitude;
}

// Gives nothing for a NaN, an infinity or a magnitude that reaches 2^127 once rounded, and six
// zero bytes for one too small.
std::optional<Real> ReferenceReal(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  Real r{};
  double a = std::fabs(v);
  // Tested before rounding: a value just under 2^-128 becomes zero although rounding would have
  // carried it up to 2^-128. The sign is dropped too, so there is no negative zero.
  if (a < 0x1p-128) return r;
  int exponent;
  double m = std::frexp(a, &exponent);  // a = m * 2^exponent, m in [0.5, 1)
  double scaled = std::ldexp(m, 40);    // the 40 significant bits and what follows
  double kept = std::floor(scaled);
  if (scaled - kept >= 0.5) kept += 1;  // nearest, ties away from zero
  // Rounding can carry out of the 40 bits. 2 - 2^-41 scales to 2^40 - 0.25, rounds to 2^40, and
  // must become 2^39 with the exponent one higher, which is exactly 2.
  if (kept == 0x1p40) {
    kept = 0x1p39;
    ++exponent;
  }
  // frexp puts m in [0.5, 1) where the real counts from [1, 2), hence the - 1. The value 1 comes
  // as 0.5 * 2^1 and gets 1 - 1 + 129 = 0x81. At 2^-128 the result is 1, so it cannot collide with
  // the 0 that means zero.
  int e = exponent - 1 + 129;
  if (e > 255) return std::nullopt;
  // Taking off 2^39 removes the implied leading 1 and frees bit 39 for the sign.
  uint64_t word = static_cast<uint64_t>(kept - 0x1p39) | (v < 0 ? uint64_t{1} << 39 : 0);
  r[0] = static_cast<uint8_t>(e);
  for (int i = 1; i <= 5; ++i, word >>= 8) r[i] = static_cast<uint8_t>(word);
  return r;
}

// The value rounded to a whole number, halves away from zero, in decimal,
// right-aligned in `width`, worked on the text of its decimal expansion.
std::string ReferenceWholeText(double v, size_t width) {
  // Room enough for the largest double: 309 digits, a sign, the point, 30 decimals and the closing
  // zero byte.
  std::string text(420, '\0');
  // 30 decimals suffice: no double lies within 10^-30 of a half without
  // being one, so the first decimal is exact.
  text.resize(std::snprintf(text.data(), text.size(), "%.30f", v));
  bool negative = text[0] == '-';
  // The sign is taken off first, so that the rounding below works on the magnitude and halves go
  // away from zero on both sides.
  if (negative) text.erase(0, 1);
  size_t point = text.find('.');
  std::string digits = text.substr(0, point);
  if (text[point + 1] >= '5') {
    // Adds one by hand, as on paper: trailing nines turn to zeros and the digit before them goes
    // up. "199" becomes "200"; "999" runs out of digits and gets a new 1 in front, "1000".
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, "1");
    } else {
      ++digits[i - 1];
    }
  }
  // The sign is put back only after rounding, so -0.4 reads "0" and not "-0".
  if (negative && digits != "0") digits.insert(0, "-");
  // The width is a minimum: longer text stays whole, and a caller that needs a fixed width cuts
  // it.
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

// Replaces whatever is not a sign, a point or a digit by '0', so the padding spaces of
// right-aligned text turn into leading zeros. Only the first 80 characters are kept.
std::string ReferenceFilter(std::string text) {
  if (text.size() > 80) text.resize(80);
  for (char& c : text) {
    if (std::string_view("+-.0123456789").find(c) == std::string_view::npos) c = '0';
  }
  return text;
}

// A piece that reads as an integer as a whole, or 0.
long ReferencePiece(const std::string& piece) {
  // strtol stops at the first character it cannot use, so the end pointer tells whether the whole
  // piece was a number: "-5" gives -5, while "000-" gives 0 and not the 000 it starts with.
  char* end;
  long v = std::strtol(piece.c_str(), &end, 10);
  return (!piece.empty() && *end == '\0' && end != piece.c_str()) ? v : 0;
}

// Only S in either case selects the 1900-based style; another letter behaves as L.
bool StyleS(char style) { return style == 'S' || style == 's'; }

// Rounds the number to text, keeps 8 characters and splits them as year 4, month 2, day 2. With
// style S, 991231 becomes "00991231": year 99 + 1900 = 1999, month 12, day 31. The padding to 8
// guarantees that the three pieces exist. Bytes 4 and 5 keep what the real had there.
std::array<uint8_t, 6> ReferenceEncodeDate(std::array<uint8_t, 6> slot, char style) {
  std::string text = ReferenceWholeText(ReferenceValue(slot), 8).substr(0, 8);
  text = ReferenceFilter(text);
  long day = ReferencePiece(text.substr(6, 2));
  long month = ReferencePiece(text.substr(4, 2));
  long year = ReferencePiece(text.substr(0, 4));
  if (StyleS(style)) year += 1900;
  slot[0] = static_cast<uint8_t>(day);
  slot[1] = static_cast<uint8_t>(month);
  // The year is stored as 16 bits, low byte first; a negative one wraps, so -202 is stored as 36
  // FF.
  slot[2] = static_cast<uint8_t>(year);
  slot[3] = static_cast<uint8_t>(year >> 8);
  return slot;
}

// Joins year, month and day right-aligned and reads the filtered text as a number: 2 January 2005
// gives "2005 1 2", then 20050102. Style S takes 19000000 off at the end, so years before 1900
// give negative numbers.
std::array<uint8_t, 6> ReferenceDecodeDate(std::array<uint8_t, 6> slot, char style) {
  auto right_aligned = [](unsigned v, size_t width) {
    std::string s = std::to_string(v);
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
  };
  std::string scratch = right_aligned(slot[2] | (slot[3] << 8), 4);
  for (std::string piece : {right_aligned(slot[1], 2), right_aligned(slot[0], 2)}) {
    // The cut comes after each piece, so a long year or month pushes out what follows: year 12345,
    // month 6, day 7 keeps "12345 6 " and reads 12345060.
    scratch = (scratch + piece).substr(0, 8);
  }
  scratch = ReferenceFilter(scratch);
  char* end;
  double number = std::strtod(scratch.c_str(), &end);
  if (*end != '\0') number = 0;
  if (StyleS(style)) number -= 19000000;
  // At most 8 characters were read, so the number is far below the limit and there is a real to
  // dereference.
  return *ReferenceReal(number);
}

// --- Generators ---------------------------------------------------------

class Values {
 public:
  // Each test passes its own fixed seed, so a failing run meets the same generator output again.
  explicit Values(uint64_t seed) : random_(seed) {}

  uint64_t Bits() { return random_(); }
  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // A double of random sign and mantissa, 2^low to 2^high in magnitude.
  double Spread(int low, int high) {
    // The top 52 bits of a draw fill the whole fraction of a double, giving m in [1, 2). The
    // magnitude can therefore reach almost 2^(high + 1).
    double m = 1 + std::ldexp(static_cast<double>(Bits() >> 12), -52);
    double v = std::ldexp(m, Between(low, high));
    return (Bits() & 1) ? -v : v;
  }
  Real RandomReal() {
    Real r;
    uint64_t b = Bits();
    // Uses the low 48 bits of the draw, one byte at a time. The exponent byte may come out 0, so
    // callers must expect patterns that mean zero.
    for (auto& byte : r) byte = static_cast<uint8_t>(b), b >>= 8;
    return r;
  }

 private:
  std::mt19937_64 random_;
};

// The checks compare these texts instead of the arrays, so the failure message shows exactly what
// was compared.
std::string Show(const Real& r) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", r[0], r[1], r[2], r[3], r[4],
                r[5]);
  return text;
}

Real Successor(Real r) {  // the next 6-byte real away from zero (r[0] < 255)
  uint64_t word = 0;
  for (int i = 5; i >= 1; --i) word = (word << 8) | r[i];
  // The sign is held apart so that adding one moves the magnitude, and a carry out of the fraction
  // goes to the exponent byte instead of flipping the sign.
  uint64_t sign = word & (uint64_t{1} << 39);
  uint64_t fraction = (word & ((uint64_t{1} << 39) - 1)) + 1;
  if (fraction >> 39) fraction = 0, ++r[0];
  word = sign | fraction;
  for (int i = 1; i <= 5; ++i, word >>= 8) r[i] = static_cast<uint8_t>(word);
  return r;
}

// --- 6-byte real --------------------------------------------------------

// Each check says what went wrong; the loops stop at the first failure.
testing::AssertionResult RoundTrips(const Real& r) {
  double v = RealToDouble(r);
  if (v != ReferenceValue(r)) {
    return testing::AssertionFailure() << Show(r) << " gives " << std::hexfloat << v;
  }
  std::optional<Real> back = DoubleToReal(v);
  // The many patterns with exponent byte 0 all mean zero and come back as the one form of six zero
  // bytes; the others must return bit for bit.
  std::string want = r[0] == 0 ? Show(Real{}) : Show(r);
  if (!back || Show(*back) != want) {
    return testing::AssertionFailure()
           << Show(r) << " comes back as " << (back ? Show(*back) : "nothing");
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult ConvertsLikeReference(double v) {
  std::optional<Real> got = DoubleToReal(v);
  std::optional<Real> want = ReferenceReal(v);
  // "nothing" stands for no result, so a value that only one side refuses counts as a difference
  // too.
  std::string got_text = got ? Show(*got) : "nothing";
  std::string want_text = want ? Show(*want) : "nothing";
  if (got_text == want_text) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << std::hexfloat << v << " gives " << got_text << ", want " << want_text;
}

TEST(RealProperty, EveryRealBecomesADoubleAndComesBackUnchanged) {
  const uint64_t fractions[] = {
      0, 1, 2, uint64_t{1} << 38, (uint64_t{1} << 39) - 2, (uint64_t{1} << 39) - 1};
  // Both ends of the exponent byte and the places where the meaning changes: 0 is zero, 129 starts
  // at 1, 168 is the last where the lowest fraction bit is worth one unit or less, 169 makes it
  // worth 2.
  for (int e : {0, 1, 2, 127, 128, 129, 130, 168, 169, 254, 255}) {
    for (uint64_t f : fractions) {
      for (uint64_t sign : {uint64_t{0}, uint64_t{1} << 39}) {
        Real r{static_cast<uint8_t>(e)};
        uint64_t word = f | sign;
        for (int i = 1; i <= 5; ++i, word >>= 8) r[i] = static_cast<uint8_t>(word);
        ASSERT_TRUE(RoundTrips(r));
      }
    }
  }
  Values values(1);
  for (int i = 0; i < 1000000; ++i) ASSERT_TRUE(RoundTrips(values.RandomReal()));
}

TEST(RealProperty, EveryDoubleInRangeBecomesTheNearestRealTiesAwayFromZero) {
  Values values(2);
  // The range runs past both ends of the 6-byte real: below 2^-128 the answer is zero, from 2^127
  // on there is none.
  for (int i = 0; i < 1000000; ++i) ASSERT_TRUE(ConvertsLikeReference(values.Spread(-135, 130)));
  for (int i = 0; i < 200000; ++i) {
    // Raw bit patterns add the NaNs, infinities and subnormal doubles that Spread does not make.
    ASSERT_TRUE(ConvertsLikeReference(std::bit_cast<double>(values.Bits())));
  }
  // The midpoints of neighbouring reals go away from zero; one double to
  // either side goes to the nearer real.
  for (int i = 0; i < 300000; ++i) {
    Real low = values.RandomReal();
    // Exponent 0 would make low zero whatever its fraction, and 255 could overflow in Successor.
    // From 1 to 254 both neighbours exist and all three results below can be dereferenced.
    low[0] = static_cast<uint8_t>(values.Between(1, 254));
    Real high = Successor(low);
    double a = RealToDouble(low), b = RealToDouble(high);
    // The midpoint of two 40-bit neighbours needs 41 bits, and a double has 53, so mid is an exact
    // tie.
    double mid = a + (b - a) / 2;
    ASSERT_EQ(Show(*DoubleToReal(mid)), Show(high)) << std::hexfloat << mid;
    ASSERT_EQ(Show(*DoubleToReal(std::nextafter(mid, a))), Show(low)) << std::hexfloat << mid;
    ASSERT_EQ(Show(*DoubleToReal(std::nextafter(mid, b))), Show(high)) << std::hexfloat << mid;
    ASSERT_TRUE(ConvertsLikeReference(mid));
  }
}

// The number slots: bytes 6 and 7 of a stored slot are the double's and
// stay; those of a working slot are not part of the real.
testing::AssertionResult DecodesSlotLikeReference(double v) {
  std::optional<Real> want = ReferenceReal(v);
  if (!want) return testing::AssertionSuccess();  // too large; see field_codec_test
  std::array<uint8_t, 8> slot;
  uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) slot[i] = static_cast<uint8_t>(bits >> (8 * i));
  if (!DecodeNumber(slot).ok())
    return testing::AssertionFailure() << std::hexfloat << v << " too large";
  Real got;
  std::copy_n(slot.begin(), 6, got.begin());
  // The first six bytes must hold the real while bytes 6 and 7 still hold the top of the double.
  if (Show(got) == Show(*want) && slot[6] == static_cast<uint8_t>(bits >> 48) &&
      slot[7] == static_cast<uint8_t>(bits >> 56))
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << std::hexfloat << v << " gives " << Show(got) << " " << int{slot[6]} << " "
         << int{slot[7]} << ", want " << Show(*want);
}

// The argument high fills bytes 6 and 7 with arbitrary data, which must not influence the result
// and must be overwritten.
testing::AssertionResult EncodesSlotLikeReference(const Real& r, uint16_t high) {
  std::array<uint8_t, 8> slot;
  std::copy(r.begin(), r.end(), slot.begin());
  slot[6] = static_cast<uint8_t>(high);
  slot[7] = static_cast<uint8_t>(high >> 8);
  EncodeNumber(slot);
  // Compared as bits, because == would let a negative zero pass for zero.
  uint64_t want = std::bit_cast<uint64_t>(ReferenceValue(r));
  uint64_t got = 0;
  for (int i = 7; i >= 0; --i) got = (got << 8) | slot[i];
  if (got == want) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << Show(r) << " gives " << std::hex << got << ", want " << want;
}

TEST(RealProperty, NumberSlotsConvertAsTheReferences) {
  Values values(9);
  for (int i = 0; i < 1000000; ++i) {
    ASSERT_TRUE(DecodesSlotLikeReference(values.Spread(-135, 130)));
    ASSERT_TRUE(DecodesSlotLikeReference(std::bit_cast<double>(values.Bits())));
    ASSERT_TRUE(
        EncodesSlotLikeReference(values.RandomReal(), static_cast<uint16_t>(values.Bits())));
  }
  // Where the exponent leaves the branch-free path, and the carries there.
  for (int e = 0; e <= 0x7FF; ++e) {
    // A double has 13 fraction bits more than the real, so 2^12 is exactly half a unit and 2^12 -
    // 1 just under it. 2^52 - 2^12 is a tie above 39 one bits, whose carry runs into the exponent;
    // one less stays below.
    for (uint64_t m : {uint64_t{0}, uint64_t{1}, (uint64_t{1} << 12) - 1, uint64_t{1} << 12,
                       (uint64_t{1} << 52) - (uint64_t{1} << 12),
                       (uint64_t{1} << 52) - (uint64_t{1} << 12) - 1, (uint64_t{1} << 52) - 1}) {
      for (uint64_t sign : {uint64_t{0}, uint64_t{1} << 63}) {
        double v = std::bit_cast<double>(sign | (static_cast<uint64_t>(e) << 52) | m);
        ASSERT_TRUE(DecodesSlotLikeReference(v));
      }
    }
  }
  for (int e = 0; e <= 255; ++e) {
    Real r = values.RandomReal();
    r[0] = static_cast<uint8_t>(e);
    ASSERT_TRUE(EncodesSlotLikeReference(r, 0xFFFF));
  }
}

// --- Six-column text ----------------------------------------------------

testing::AssertionResult SixColumnLikeReference(double v) {
  std::string got = SixColumnText(v);
  std::string want = ReferenceWholeText(v, 6);
  if (got == want) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << std::hexfloat << v << " gives \"" << got << "\", want \"" << want << '"';
}

TEST(SixColumnProperty, MatchesTheTextOfTheRoundedNumber) {
  // The range also crosses the six columns on the negative side: -99999 fills them, -100000 needs
  // seven.
  for (int k = -300000; k <= 300000; ++k) {
    double half = k + 0.5;
    for (double v : {static_cast<double>(k), half, std::nextafter(half, -INFINITY),
                     std::nextafter(half, INFINITY)}) {
      ASSERT_TRUE(SixColumnLikeReference(v));
    }
  }
  Values values(3);
  for (int i = 0; i < 600000; ++i) ASSERT_TRUE(SixColumnLikeReference(values.Spread(-3, 70)));
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(SixColumnLikeReference(values.Uniform(-1e7, 1e7)));
  for (int i = 0; i < 20000; ++i) {
    double v = std::bit_cast<double>(values.Bits());
    // The reference works on decimal digits, which an infinity or a NaN does not have.
    if (std::isfinite(v)) {
      ASSERT_TRUE(SixColumnLikeReference(v));
    }
  }
  // 0.49999999999999994 is the largest double below a half. Adding 0.5 to it gives 1 in double
  // arithmetic, so rounding by adding a half and cutting would show here.
  for (double v : {0x1p52, 0x1p52 + 1, 0x1p53, 0x1p63, -0x1p63, std::nextafter(0x1p63, 0.0), 0x1p64,
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                   -0.0, 0.5, -0.5, 0.49999999999999994, -0.49999999999999994}) {
    ASSERT_TRUE(SixColumnLikeReference(v));
  }
  // Either side of 2^31, where the text leaves its 32-bit path.
  for (double edge : {0x1p31, -0x1p31}) {
    for (double v : {edge, edge - 0.5, edge + 0.5, edge - 1, edge + 1, std::nextafter(edge, 0.0),
                     std::nextafter(edge - 0.5, 0.0), std::nextafter(edge + 0.5, 0.0)}) {
      ASSERT_TRUE(SixColumnLikeReference(v));
      ASSERT_TRUE(SixColumnLikeReference(-v));
    }
  }
}

// The eight-column text built in a word, where it is built at all: every
// magnitude below 2^31 whose text has at most 8 characters.
TEST(SixColumnProperty, EightColumnWordIsTheTextOfTheRoundedNumber) {
  auto check = [](double v) -> testing::AssertionResult {
    std::string want = ReferenceWholeText(v, 8);
    whole_text::WholeTextWord word;
    bool built = whole_text::WholeText8(v, word);
    // The reference pads to 8, so a size of 8 means the text fits. 99999999.5 rounds to 100000000,
    // nine characters, and must be refused; -9999999 just fits.
    bool fits = std::fabs(v) < 0x1p31 && want.size() == 8;
    if (built != fits)
      return testing::AssertionFailure() << std::hexfloat << v << " built " << built;
    if (!built) return testing::AssertionSuccess();
    char text[8];
    whole_text::StoreChars(text, word.chars);
    std::string got(text, 8);
    // The length counts the sign and digits without the padding: 2 for "      -5".
    size_t length = want.size() - want.find_first_not_of(' ');
    if (got == want && word.length == length) return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hexfloat << v << " gives \"" << got << "\" ("
                                       << word.length << "), want \"" << want << '"';
  };
  for (int k = -300000; k <= 300000; ++k) {
    for (double v : {static_cast<double>(k), k + 0.5, std::nextafter(k + 0.5, -INFINITY)})
      ASSERT_TRUE(check(v));
  }
  Values values(10);
  for (int i = 0; i < 600000; ++i) ASSERT_TRUE(check(values.Spread(-3, 33)));
  for (double v :
       {9999999.0, 9999999.5, -9999999.0, -9999999.5, 99999999.0, 99999999.5, -99999999.0, 0x1p31,
        -0x1p31, std::nextafter(0x1p31, 0.0), 0.0, -0.0, -0.5, -0.49999999999999994})
    ASSERT_TRUE(check(v));
}

// --- Dates --------------------------------------------------------------

testing::AssertionResult EncodesLikeReference(const Real& working) {
  for (char style : {'L', 'S'}) {
    // A fresh copy for each style, since EncodeDate overwrites the number it reads.
    std::array<uint8_t, 6> slot = working;
    EncodeDate(slot, style);
    std::string want = Show(ReferenceEncodeDate(working, style));
    if (Show(slot) != want) {
      return testing::AssertionFailure() << style << " " << std::fixed << ReferenceValue(working)
                                         << " gives " << Show(slot) << ", want " << want;
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult EncodesLikeReference(double date_number) {
  // The number is first rounded to the 40 bits of a real, and both sides start from that same
  // real. It must be below 2^127, or there is nothing to dereference.
  return EncodesLikeReference(*DoubleToReal(date_number));
}

TEST(DateProperty, EncodeMatchesTheTextAlgorithm) {
  Values values(4);
  for (int i = 0; i < 200000; ++i) {
    // Date-like numbers, whole and with a fraction, halves included.
    double date =
        values.Between(0, 9999) * 10000.0 + values.Between(0, 99) * 100 + values.Between(0, 99);
    for (double v : {date, date + 0.5, -date, -date - 0.5, date + values.Uniform(-1, 1)}) {
      ASSERT_TRUE(EncodesLikeReference(v));
    }
  }
  for (int i = 0; i < 200000; ++i) {
    // Whole numbers of every width up to 13 digits, either sign.
    double v = std::floor(std::ldexp(1.0, values.Between(0, 42)) * values.Uniform(0, 1));
    ASSERT_TRUE(EncodesLikeReference((values.Bits() & 1) ? -v : v));
  }
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(EncodesLikeReference(values.RandomReal()));  // up to 2^127
  }
  // Edges of the 8-character cut: 99999999.49 still gives eight digits and 99999999.5 gives nine;
  // -9999999 fits with its sign, while -10000000 loses its last digit.
  for (double v : {99999999.0, 99999999.49, 99999999.5, 100000000.0, -0.5, -0.49, -9999999.0,
                   -10000000.0, -99999999.0, 0x1p39, -0x1p39}) {
    ASSERT_TRUE(EncodesLikeReference(v));
  }
}

testing::AssertionResult DecodesLikeReference(uint8_t day, uint8_t month, uint16_t year,
                                              char style) {
  // Bytes 4 and 5 start with non-zero filler, because decoding must replace all six bytes with the
  // real.
  std::array<uint8_t, 6> slot = {
      day, month, static_cast<uint8_t>(year), static_cast<uint8_t>(year >> 8), 0x5A, 0xA5};
  std::string want = Show(ReferenceDecodeDate(slot, style));
  DecodeDate(slot, style);
  if (Show(slot) == want) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << style << " day " << int{day} << " month " << int{month} << " year " << year << " gives "
         << Show(slot) << ", want " << want;
}

TEST(DateProperty, DecodeMatchesTheTextAlgorithm) {
  // Every day and month against years of every width and their boundaries.
  for (uint16_t year :
       {0, 1, 9, 10, 99, 100, 999, 1000, 1899, 1900, 1999, 2000, 2023, 9999, 10000, 12345, 65535}) {
    // The counters are int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int month = 0; month <= 255; ++month) {
      for (int day = 0; day <= 255; ++day) {
        for (char style : {'L', 'S'}) {
          ASSERT_TRUE(DecodesLikeReference(static_cast<uint8_t>(day), static_cast<uint8_t>(month),
                                           year, style));
        }
      }
    }
  }
  Values values(5);
  for (int i = 0; i < 500000; ++i) {
    // One draw supplies day, month, year and style from separate bits. The style letters are lower
    // case here, upper case in the loop above.
    uint64_t b = values.Bits();
    ASSERT_TRUE(DecodesLikeReference(static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8),
                                     static_cast<uint16_t>(b >> 16), (b >> 32) & 1 ? 's' : 'l'));
  }
}

}  // namespace
}  // namespace arpk
