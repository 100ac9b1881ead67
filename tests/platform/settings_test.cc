// The settings' parsers: what each takes, what it refuses, and that a
// refusal names the setting, the value and what it accepts.
#include "platform/host/settings.h"

#include <gtest/gtest.h>

namespace arpk {
namespace {

using std::chrono::milliseconds;

TEST(SettingsTest, EscDelayIsWholeMillisecondsUpTo10000) {
  // Unset and empty mean the same: the default of 25.
  EXPECT_EQ(*EscDelaySetting(std::nullopt), 25);
  EXPECT_EQ(*EscDelaySetting(""), 25);
  // Both ends of the range are taken, and a leading zero does not mean octal: "0100" is 100, not
  // 64.
  for (auto [text, ms] : {std::pair{"0", 0}, {"25", 25}, {"0100", 100}, {"10000", 10'000}}) {
    StatusOr<int> taken = EscDelaySetting(text);
    ASSERT_TRUE(taken.ok()) << text << ": " << taken.status().message();
    EXPECT_EQ(*taken, ms) << text;
  }
  // The long run of nines does not fit an int, so it must be refused rather than wrapped into
  // range.
  for (const char* bad : {"abc", "-5", "+5", " 5", "5 ", "0x10", "1e3", "2.5", "10001",
                          "99999999999999999999999", "5ms"}) {
    StatusOr<int> refused = EscDelaySetting(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(
        refused.status().message(),
        std::string("ESCDELAY=") + bad + ": not a whole number of milliseconds from 0 to 10000");
  }
}

TEST(SettingsTest, SharedTimeoutIsADecimalNumberOfSecondsAbove0UpTo3600) {
  // The caller supplies the value for an unset or empty setting, so it comes back unchanged.
  const milliseconds unset{60'000};
  EXPECT_EQ(*SharedTimeoutSetting(std::nullopt, unset), unset);
  EXPECT_EQ(*SharedTimeoutSetting("", unset), unset);
  // 0.0001 s is 0.1 ms and becomes 1 ms, so a time above 0 does not turn into no time at all.
  for (auto [text, ms] : {std::pair{"5", 5'000},
                          {"2.5", 2'500},
                          {"0.0001", 1},
                          {"007", 7'000},
                          {"3600", 3'600'000},
                          {"3600.0", 3'600'000}}) {
    StatusOr<milliseconds> taken = SharedTimeoutSetting(text, unset);
    ASSERT_TRUE(taken.ok()) << text << ": " << taken.status().message();
    EXPECT_EQ(*taken, milliseconds(ms)) << text;
  }
  // Zero is outside the range however it is written. A decimal point needs digits on both sides,
  // and "inf", "nan" and "1e3", which strtod would read, are refused too.
  for (const char* bad : {"0", "0.0", "0x10", " 5", "5 ", "+5", "-1", "5.", ".5", "1e3", "inf",
                          "nan", "3600.5", "1.2.3", "99999999999999999999999", "abc"}) {
    StatusOr<milliseconds> refused = SharedTimeoutSetting(bad, unset);
    ASSERT_FALSE(refused.ok()) << bad;
    // Just the start of the message is compared, so its wording after "above 0" can change without
    // failing here.
    EXPECT_TRUE(refused.status().message().starts_with(std::string("ARPK_SHARED_TIMEOUT=") + bad +
                                                       ": not a number of seconds above 0"))
        << refused.status().message();
  }
}

}  // namespace
}  // namespace arpk
