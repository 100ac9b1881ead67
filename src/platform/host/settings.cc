// The parsers of the settings; see settings.h.
//
// Numbers are read digit by digit rather than with the C library's
// conversions, which take a sign, leading blanks, hexadecimal, exponents,
// "inf" and "nan" as numbers.
#include "platform/host/settings.h"

#include <cmath>
#include <string_view>

namespace arpk {
namespace {

constexpr int kLongestEscDelayMs = 10'000;
constexpr int kLongestTimeoutSeconds = 3600;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// A decimal number: digits, then optionally a point and more digits. Its
// value, or nothing; anything above `limit` reads as limit + 1.
std::optional<double> Decimal(std::string_view text, bool fraction_allowed, double limit) {
  double whole = 0;
  size_t i = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    whole = std::min(limit + 1, whole * 10 + (text[i] - '0'));
  }
  if (i == 0) return std::nullopt;
  if (i == text.size()) return whole;
  if (!fraction_allowed || text[i] != '.' || i + 1 == text.size()) return std::nullopt;
  double scale = 0.1;
  for (++i; i < text.size(); ++i, scale /= 10) {
    if (!IsDigit(text[i])) return std::nullopt;
    whole += (text[i] - '0') * scale;
  }
  return whole;
}

Status Refused(const char* name, const std::string& value, const char* accepts) {
  return Status::Error(std::string(name) + "=" + value + ": " + accepts);
}

}  // namespace

StatusOr<int> EscDelaySetting(const std::optional<std::string>& value) {
  if (!value || value->empty()) return kDefaultEscDelayMs;
  std::optional<double> ms = Decimal(*value, false, kLongestEscDelayMs);
  if (!ms || *ms > kLongestEscDelayMs) {
    return Refused(kEscDelayVariable, *value, "not a whole number of milliseconds from 0 to 10000");
  }
  return static_cast<int>(*ms);
}

StatusOr<std::chrono::milliseconds> SharedTimeoutSetting(const std::optional<std::string>& value,
                                                         std::chrono::milliseconds unset) {
  if (!value || value->empty()) return unset;
  std::optional<double> seconds = Decimal(*value, true, kLongestTimeoutSeconds);
  if (!seconds || !(*seconds > 0) || *seconds > kLongestTimeoutSeconds) {
    return Refused(kSharedTimeoutVariable, *value,
                   "not a number of seconds above 0 and at most 3600 (digits, and a fraction "
                   "after a point: 60, 2.5)");
  }
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(*seconds * 1000)));
}

bool LockDiagnosticsSetting(const std::optional<std::string>& value) {
  return value && *value == "YES";
}

}  // namespace arpk
