// Field values as people write them in a CSV or JSON file: decimal numbers
// (read exactly as the C++ library reads a double, written as the shortest
// text that reads back to the same 6-byte real), whole numbers, calendar
// dates, and texts in UTF-8 that the record holds in code page 437.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "status/status.h"

namespace arpk {

// `text` without the blanks and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// A decimal number: optional sign, digits with an optional fraction and
// exponent ("12", "-0.5", "+3", "1e6"): its value, or what is wrong.
StatusOr<double> ParseDecimal(std::string_view text);

// A decimal number (as ParseDecimal reads it) whose value is whole and
// lies from `min` to `max` (both well inside the doubles' exact integers).
StatusOr<int64_t> ParseWhole(std::string_view text, int64_t min, int64_t max);

// A date written yyyy-mm-dd (four, two and two digits); sets year, month
// and day, which need not make a calendar date.
bool ParseIsoDate(std::string_view text, int& year, int& month, int& day);

// Whether year, month and day name a day of the (proleptic Gregorian)
// calendar.
bool IsCalendarDate(int year, int month, int day);

// The shortest decimal text that ParseDecimal reads back to a double of
// which DoubleToReal gives `real` again; whole numbers without a fraction.
void AppendRealText(std::span<const uint8_t, 6> real, std::string& out);

// `text` in UTF-8 as code-page-437 codes, appended to `out`; answers what
// is wrong when it is not UTF-8 or holds a character code page 437 lacks
// (naming that character alone).
Status Utf8ToCp437(std::string_view text, std::string& out);

// "1 record", "2 records": `n` and the noun, plural with an "s" but for 1.
std::string CountOf(uint64_t n, std::string_view noun);

// A value quoted for an error message as it was written: at most 40
// characters of UTF-8, control characters and bytes that are no UTF-8
// shown as \xNN.
std::string QuoteForMessage(std::string_view text);

}  // namespace arpk
