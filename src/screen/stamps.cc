// The date and time texts of the header. Each passes through a six-digit
// number written right-aligned in 6 positions with its blanks turned into
// zeros, which gives every part two digits with a leading zero; the pairs
// are then ordered (the date) and joined with separators.
#include "screen/stamps.h"

#include <algorithm>
#include <cstdio>

namespace arpk {
namespace {

constexpr size_t kTimeTextMax = 8;  // TimeText is a counted text of 8

// `n` (a whole number) right-aligned in 6 positions, blanks made "0".
std::string SixDigits(double n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6.0f", n);
  std::string digits(buf);
  std::replace(digits.begin(), digits.end(), ' ', '0');
  return digits;
}

// "-" (or ":") before the 5th character, then before the 3rd.
std::string Separate(std::string text, char separator) {
  text.insert(4, 1, separator);
  text.insert(2, 1, separator);
  return text;
}

// The three numbers as hi * 10000 + mid * 100 + lo, in floating point.
std::string Pack(int hi, int mid, int lo) {
  return SixDigits(static_cast<double>(hi) * 10000.0 + static_cast<double>(mid) * 100.0 +
                   static_cast<double>(lo));
}

}  // namespace

void MakeDateStamp(Stamps& s) {
  DateTime now = s.clock.Now();
  std::string digits = Pack(now.year % 100, now.month, now.day);
  std::string p1 = digits.substr(0, 2);
  std::string p2 = digits.substr(2, 2);
  std::string p3 = digits.substr(4, 2);
  const std::string& order = s.DateOrder;
  std::string ordered;
  if (order == "EUR") {
    ordered = p3 + p2 + p1;
  } else if (order == "USA") {
    ordered = p2 + p3 + p1;
  } else {
    ordered = p1 + p2 + p3;
  }
  s.DateText = Separate(ordered, '-');
}

void MakeTimeStamp(Stamps& s) {
  DateTime now = s.clock.Now();
  // The hundredths are not used, so the seconds are never rounded up.
  s.TimeText = Separate(Pack(now.hour, now.minute, now.second), ':').substr(0, kTimeTextMax);
}

}  // namespace arpk
