// Field values as text; see value_text.h.
#include "tools/artfile/value_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "field_codec/field_codec.h"
#include "platform/dos/cp437.h"

namespace arpk {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the digits at `i`; answers how many there were.
size_t SkipDigits(std::string_view t, size_t& i) {
  size_t start = i;
  while (i < t.size() && IsDigit(t[i])) ++i;
  return i - start;
}

// The decimal grammar alone, so that from_chars never sees what it reads
// but we do not ("inf", "nan", hexadecimal).
bool IsDecimal(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = SkipDigits(t, i);
  if (i < t.size() && t[i] == '.') {
    ++i;
    digits += SkipDigits(t, i);
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (SkipDigits(t, i) == 0) return false;
  }
  return i == t.size();
}

bool SameReal(double value, std::span<const uint8_t, 6> real) {
  std::optional<std::array<uint8_t, 6>> back = DoubleToReal(value);
  return back && std::equal(back->begin(), back->end(), real.begin());
}

// Whether DoubleToReal gives `real` (of the value `value`) for `back`,
// without converting: it rounds the double's fraction from 52 to 39 bits,
// ties away from zero, so the doubles of one real are those of its sign
// whose magnitude lies from 2^12 units of the last place below the real's
// value to 2^12 - 1 above (across a power of two too, as the bit patterns
// count on). That holds for the exponents 2 to 255; for 1, below which
// lies zero, DoubleToReal decides.
bool ReadsBackTo(double back, double value, std::span<const uint8_t, 6> real) {
  if (real[0] < 2) return SameReal(back, real);
  constexpr uint64_t kSign = uint64_t{1} << 63;
  constexpr uint64_t kHalf = uint64_t{1} << 12;
  const auto b = std::bit_cast<uint64_t>(back);
  const auto v = std::bit_cast<uint64_t>(value);
  if ((b ^ v) & kSign) return false;
  const uint64_t magnitude = b & ~kSign;
  const uint64_t middle = v & ~kSign;
  return magnitude + kHalf >= middle && magnitude < middle + kHalf;
}

// How a decimal text reads: its value, or why it has none. Apart from
// ParseDecimal so that writing a number, which reads its text back up to
// 17 times, makes no message.
enum class DecimalRead { kValue, kNotANumber, kOutOfRange };

DecimalRead ReadDecimal(std::string_view text, double& value) {
  if (!IsDecimal(text)) return DecimalRead::kNotANumber;
  if (text[0] == '+') text.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) return DecimalRead::kOutOfRange;
  if (ec != std::errc() || ptr != text.data() + text.size()) return DecimalRead::kNotANumber;
  return DecimalRead::kValue;
}

std::string HexCodePoint(char32_t ch) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(ch));
  return buffer;
}

// The code point of the UTF-8 sequence at the start of `text` and its
// length in bytes; length 0 when the bytes there are no valid UTF-8.
struct Utf8Char {
  char32_t ch = 0;
  size_t length = 0;
};

Utf8Char DecodeUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (text.empty()) return {};
  if (*p < 0x80) return {*p, 1};
  const size_t length = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC0 ? 2 : 0;
  if (length == 0 || *p > 0xF4 || text.size() < length) return {};
  char32_t ch = *p & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {};
    ch = (ch << 6) | (p[i] & 0x3F);
  }
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kLeast[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return {};
  return {ch, length};
}

size_t Utf8Length(std::string_view text) { return DecodeUtf8(text).length; }

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

StatusOr<double> ParseDecimal(std::string_view text) {
  double value = 0;
  switch (ReadDecimal(text, value)) {
    case DecimalRead::kValue:
      return value;
    case DecimalRead::kOutOfRange:
      return Status::Error("number out of range: " + QuoteForMessage(text));
    case DecimalRead::kNotANumber:
      break;
  }
  return Status::Error("not a number: " + QuoteForMessage(text));
}

StatusOr<int64_t> ParseWhole(std::string_view text, int64_t min, int64_t max) {
  StatusOr<double> number = ParseDecimal(text);
  if (!number.ok()) return number.status();
  if (std::trunc(*number) != *number)
    return Status::Error("not a whole number: " + QuoteForMessage(text));
  if (*number < static_cast<double>(min) || *number > static_cast<double>(max)) {
    return Status::Error("out of range (" + std::to_string(min) + " to " + std::to_string(max) +
                         "): " + QuoteForMessage(text));
  }
  return static_cast<int64_t>(*number);
}

bool ParseIsoDate(std::string_view t, int& year, int& month, int& day) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!IsDigit(t[i])) return false;
  }
  auto number = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  year = number(0, 4);
  month = number(5, 2);
  day = number(8, 2);
  return true;
}

bool IsCalendarDate(int year, int month, int day) {
  return std::chrono::year_month_day(std::chrono::year(year),
                                     std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day)))
      .ok();
}

void AppendRealText(std::span<const uint8_t, 6> real, std::string& out) {
  const double value = RealToDouble(real);
  char buffer[64];
  const bool whole = std::trunc(value) == value;
  if (whole && std::fabs(value) < 0x1p53) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
    out.append(buffer, result.ptr);
    return;
  }
  // A text of fewer significant digits than the whole part of a fraction
  // has is a whole number below 10^12, which is a real of its own and so
  // never reads back to this one: the search starts past them.
  int first = 1;
  if (!whole) {
    for (double power = 1; power <= std::fabs(value) && first < 17; power *= 10) ++first;
  }
  for (int precision = first; precision <= 17; ++precision) {
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    // to_chars writes only what the decimal grammar allows.
    double back = 0;
    auto [end, ec] = std::from_chars(buffer, result.ptr, back);
    if (ec == std::errc() && end == result.ptr && ReadsBackTo(back, value, real)) {
      out.append(buffer, result.ptr);
      return;
    }
  }
  // Never reached: 17 significant digits read back to the same double.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

Status Utf8ToCp437(std::string_view text, std::string& out) {
  size_t i = 0;
  while (i < text.size()) {
    const Utf8Char c = DecodeUtf8(text.substr(i));
    if (c.length == 0) return Status::Error("not valid UTF-8: " + QuoteForMessage(text));
    std::optional<uint8_t> code = UnicodeToCp437(c.ch);
    if (!code) {
      return Status::Error(QuoteForMessage(text.substr(i, c.length)) + " (" + HexCodePoint(c.ch) +
                           ") cannot be stored in code page 437");
    }
    out.push_back(static_cast<char>(*code));
    i += c.length;
  }
  return Status::Ok();
}

std::string CountOf(uint64_t n, std::string_view noun) {
  std::string out = std::to_string(n) + " ";
  out.append(noun);
  if (n != 1) out.push_back('s');
  return out;
}

std::string QuoteForMessage(std::string_view text) {
  constexpr size_t kMaxShown = 40;  // characters
  std::string out = "\"";
  size_t shown = 0;
  size_t i = 0;
  while (i < text.size() && shown < kMaxShown) {
    const size_t length = Utf8Length(text.substr(i));
    const auto code = static_cast<unsigned char>(text[i]);
    if (length > 1) {
      out.append(text.substr(i, length));
    } else if (length == 1 && code >= 0x20 && code != 0x7F) {
      out.push_back(text[i]);
    } else {  // a control character or a byte that is not UTF-8
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", code);
      out += escape;
    }
    i += std::max<size_t>(length, 1);
    ++shown;
  }
  if (i < text.size()) out += "...";
  out += "\"";
  return out;
}

}  // namespace arpk
