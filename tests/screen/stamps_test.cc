// The date and time texts of the header, from a fixed clock.
#include "screen/stamps.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/program.h"
#include "support/memory_platform.h"

namespace arpk {
namespace {

// Sets a fixed clock, makes a stamp and compares the text left in the program's stamps. Each case
// builds its own machine and program, so no order or text carries over. Order names are matched
// exactly: "eur", "EU" and an empty order all give year-month-day.
TEST(StampsTest, DateInEachOrder) {
  struct Case {
    int year, month, day;
    std::string order;
    std::string text;
  };
  const Case cases[] = {
      {1994, 1, 5, "EUR", "05-01-94"},   {1994, 1, 5, "USA", "01-05-94"},
      {1994, 1, 5, "ISO", "94-01-05"},   {1994, 1, 5, "", "94-01-05"},
      {1994, 1, 5, "eur", "94-01-05"},   {1994, 1, 5, "EU", "94-01-05"},
      {1999, 12, 31, "EUR", "31-12-99"}, {2000, 1, 1, "EUR", "01-01-00"},
      {2005, 3, 7, "EUR", "07-03-05"},   {2005, 3, 7, "USA", "03-07-05"},
      {2099, 10, 10, "EUR", "10-10-99"}, {1900, 2, 28, "XYZ", "00-02-28"},
  };
  for (const Case& c : cases) {
    MemoryPlatform mp;
    Program p(mp.platform());
    mp.clock().Set({c.year, c.month, c.day, 13, 14, 15, 0});
    p.stamps.DateOrder = c.order;
    MakeDateStamp(p.stamps);
    EXPECT_EQ(p.stamps.DateText, c.text)
        << c.year << "-" << c.month << "-" << c.day << " " << c.order;
  }
}

// Hundredths are dropped: 23:59:59.99 stays "23:59:59" and does not turn into midnight.
TEST(StampsTest, TimeNeverRoundsUp) {
  struct Case {
    int hour, minute, second, hundredths;
    std::string text;
  };
  const Case cases[] = {
      {9, 5, 7, 0, "09:05:07"},     {0, 0, 0, 0, "00:00:00"},     {23, 59, 59, 0, "23:59:59"},
      {12, 30, 59, 99, "12:30:59"}, {23, 59, 59, 99, "23:59:59"}, {10, 0, 1, 50, "10:00:01"},
  };
  for (const Case& c : cases) {
    MemoryPlatform mp;
    Program p(mp.platform());
    mp.clock().Set({1994, 1, 5, c.hour, c.minute, c.second, c.hundredths});
    MakeTimeStamp(p.stamps);
    EXPECT_EQ(p.stamps.TimeText, c.text) << c.text << " ." << c.hundredths;
  }
}

// DateOrder is left as the program sets it up, and the day comes first. The leap day must come
// through unchanged.
TEST(StampsTest, DefaultOrderIsEuropean) {
  MemoryPlatform mp;
  Program p(mp.platform());
  mp.clock().Set({2024, 2, 29, 0, 0, 0, 0});
  MakeDateStamp(p.stamps);
  EXPECT_EQ(p.stamps.DateText, "29-02-24");
}

}  // namespace
}  // namespace arpk
