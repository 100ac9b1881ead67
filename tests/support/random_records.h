// Random article records for the tests of the access layer: working-form
// records with each converted field in one of the forms the codec tells
// apart, and the record as hexadecimal text for messages and comparisons.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "article/article_record.h"
#include "field_codec/field_codec.h"

namespace arpk::testing {

// The offsets of the ten converted fields, numbers 8 bytes and dates 6.
inline constexpr int kNumberFields[] = {4, 12, 36, 44, 52, 60, 75, 101};
inline constexpr int kDateFields[] = {20, 30};

// A working-form record with every converted field in one of the forms
// the codec tells apart: any bytes; exponent 0 (zero, whatever follows);
// exponent 1 and 255 (the ends of the range); a whole number; a small
// fraction; a date number of a real calendar day.
inline ArticleRecord RandomWorkingRecord(std::mt19937_64& random) {
  ArticleRecord r;
  for (uint8_t& b : r) b = static_cast<uint8_t>(random());
  auto put_real = [&](int at, double value) {
    auto real = DoubleToReal(value);
    if (real) std::copy(real->begin(), real->end(), r.begin() + at);
  };
  auto form = [&](int at, bool date) {
    switch (random() % 7) {
      case 0:
        break;  // any bytes
      case 1:
        r[at] = 0;
        break;
      case 2:
        r[at] = 1;
        break;
      case 3:
        r[at] = 255;
        break;
      case 4:
        put_real(at, static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000));
        break;
      case 5:
        put_real(at, static_cast<double>(random() % 100000) / 1024.0 - 40);
        break;
      default: {
        int year = static_cast<int>(random() % 300) + 1850, month = 1 + random() % 12;
        int day = 1 + random() % 28;
        double n = date ? (at == 20 ? (year - 1900) * 10000.0 : year * 10000.0) + month * 100 + day
                        : static_cast<double>(random() % 1000);
        put_real(at, n);
      }
    }
  };
  for (int at : kNumberFields) form(at, false);
  for (int at : kDateFields) form(at, true);
  return r;
}

inline std::string Hex(const ArticleRecord& r) {
  std::string out;
  char byte[4];
  for (uint8_t b : r) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    out += byte;
  }
  return out;
}

}  // namespace arpk::testing
