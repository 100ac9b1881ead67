// The driver: the header and rules StartProgram draws, cell by cell with
// attributes; the quit title; the cleared screen and exit code at the end.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>

#include "article/article_file.h"
#include "driver/program.h"
#include "platform/dos/program_end.h"
#include "screen/screen_frame.h"
#include "support/program_end_of.h"
#include "support/test_program.h"

namespace arpk {
namespace {

// Byte C4h is the single horizontal line of the DOS character set, so a rule is 80 of these cells.
const std::string kRule(80, '\xC4');
const std::string kBlank(80, ' ');

class DriverTest : public ::testing::Test {
 protected:
  // One-digit day, month, hour, minute and second make the expected texts prove the zero padding:
  // 5 January gives "05-01-94", day first, and 9:05:07 gives "09:05:07". The last field, 99, must
  // not round the seconds up to 08.
  DriverTest() { mp.clock().Set({1994, 1, 5, 9, 5, 7, 99}); }
  ScreenBuffer& screen() { return mp.console().screen(); }

  // Row 1 as StartProgram leaves it: text and attribute of every cell.
  void ExpectHeader(const ScreenBuffer& s, const std::string& title) {
    struct Segment {
      int column;
      std::string text;
      uint8_t attr;
    };
    // The segments cover the row without a gap: 8+1+40+5+7+8+1+1+1+8 = 80 cells. `title` must
    // therefore come padded to 40 characters.
    const Segment segments[] = {
        {1, "ARPK01  ", 0x0F}, {9, " ", 0x07},         {10, title, 0x0F}, {50, "     ", 0x07},
        {55, "Date:  ", 0x07}, {62, "05-01-94", 0x07}, {70, " ", 0x07},   {71, "-", 0x07},
        {72, " ", 0x07},       {73, "09:05:07", 0x07},
    };
    int column = 1;
    for (const Segment& seg : segments) {
      // Checks the table against the running column. A title of 39 characters would leave `column`
      // at 49 and stop here at the segment for column 50.
      ASSERT_EQ(seg.column, column);
      for (char ch : seg.text) {
        EXPECT_EQ(s.At(column, 1).ch, static_cast<uint8_t>(ch)) << "column " << column;
        EXPECT_EQ(s.At(column, 1).attr, seg.attr) << "column " << column;
        ++column;
      }
    }
    EXPECT_EQ(column, 81);
  }

  // Rows `first` to 25 hold `text(row)`, every cell with `attr`.
  template <typename RowText>
  void ExpectRows(int first, uint8_t attr, RowText text) {
    for (int row = first; row <= 25; ++row) {
      EXPECT_EQ(screen().RowText(row), text(row)) << "row " << row;
      for (int column = 1; column <= 80; ++column) {
        // ASSERT leaves this helper at the first wrong cell, so a wrong attribute is not reported
        // for up to 80 cells a row; the calling test goes on.
        ASSERT_EQ(screen().At(column, row).attr, attr) << column << ", " << row;
      }
    }
  }

  // `tp` must stay declared before `mp` and `p`: members are initialised in this order, and both
  // references are taken from it.
  testing::TestProgram tp;
  MemoryPlatform& mp = tp.mp();
  Program& p = tp.program();
};

TEST_F(DriverTest, StartProgramDrawsHeaderAndRules) {
  // Whatever stood on the screen before, the text mode clears it.
  screen().SetAttribute(0x4E);
  screen().GotoXY(1, 10);
  screen().Write("left over");
  // Set to the opposite of what is expected below, so the check shows that StartProgram resets it.
  p.frame.KeepHintRow = true;

  StartProgram(p);

  ExpectHeader(screen(), "Initialization program                  ");
  ExpectRows(2, 0x07, [](int row) { return row == 2 || row == 22 ? kRule : kBlank; });
  EXPECT_EQ(p.frame.BaseAttr, 7);
  EXPECT_TRUE(p.frame.Highlight);
  EXPECT_FALSE(p.frame.KeepHintRow);
  // The cells below row 1 were drawn in 07h, but the attribute left for later writes is 07h with
  // the intensity bit 08h, 0Fh.
  EXPECT_EQ(screen().attribute(), 0x0F);
  EXPECT_EQ(p.stamps.DateText, "05-01-94");
  EXPECT_EQ(p.stamps.TimeText, "09:05:07");
  EXPECT_EQ(mp.console().keys_read(), 0);
  EXPECT_EQ(screen().bells(), 0);
}

TEST_F(DriverTest, TextsAfterStartAreBright) {
  StartProgram(p);
  screen().GotoXY(1, 20);
  screen().Write("Total");
  ClearStatusRows(p.frame);
  EXPECT_EQ(screen().At(1, 20).attr, 0x0F);
  EXPECT_EQ(screen().At(1, 23).attr, 0x0F);
  EXPECT_EQ(screen().At(80, 24).attr, 0x0F);
  EXPECT_EQ(screen().At(1, 25).attr, 0x07);
}

TEST_F(DriverTest, QuitTitleCoversTheTitleOnly) {
  StartProgram(p);
  p.frame.Highlight = false;  // QuitProgram sets it again itself
  // Takes the screen off the 0Fh that StartProgram left; otherwise the last check would hold even
  // if ShowQuitTitle set nothing.
  ApplyTextAttributes(p.frame);
  ShowQuitTitle(p);
  // The padding matters: "Quit program" is 12 characters and the old title 22, so unpadded text
  // would leave "on program" standing in columns 22 to 31.
  ExpectHeader(screen(), "Quit program                            ");
  EXPECT_EQ(screen().RowText(2), kRule);
  EXPECT_EQ(screen().attribute(), 0x0F);
}

TEST_F(DriverTest, QuitProgramLeavesAClearedBrightScreen) {
  StartProgram(p);
  screen().GotoXY(22, 20);
  screen().Write("     3");
  ShowAbortHint(p.frame);
  p.frame.Highlight = false;
  ApplyTextAttributes(p.frame);

  // Called directly, since QuitProgram returns when the close succeeds; the failing close below
  // needs ProgramEndOf to catch the end.
  QuitProgram(p);

  ExpectRows(1, 0x0F, [](int) { return kBlank; });
  EXPECT_EQ(screen().cursor_column(), 1);
  EXPECT_EQ(screen().cursor_row(), 1);
  EXPECT_TRUE(p.frame.Highlight);
}

TEST_F(DriverTest, AFailedCloseEndsWithTheFileFailuresCodeAfterTheClear) {
  StartProgram(p);
  p.article.ActionCode = ActClose;
  ArticleFileAccess(p.article);  // closed here, so QuitProgram's close answers 3
  // Shows that the first close succeeded, so the status 3 below comes from QuitProgram's own
  // close.
  ASSERT_EQ(p.article.FileStatus, 0);

  std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { QuitProgram(p); });
  ASSERT_TRUE(end) << "a failed close ended as a success";
  EXPECT_EQ(end->exit_code, kExitFileFailed);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(end->error_text.rfind("Error closing D36 file. Status = 3: ", 0), 0u)
      << end->error_text;
  EXPECT_NE(end->error_text.find("D36_AART.XTR"), std::string::npos) << end->error_text;
  EXPECT_TRUE(end->screen_report.empty());
  ExpectRows(1, 0x0F, [](int) { return kBlank; });  // the screen as a good close leaves it
  EXPECT_TRUE(mp.console().snapshots().empty());    // and no wait
}

TEST_F(DriverTest, RunProgramEndsWithZeroOnAClearedScreen) {
  mp.console().AddKeys("\r");  // ends the wait after the walk
  std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { RunProgram(p); });
  ASSERT_TRUE(end) << "RunProgram returned";
  EXPECT_EQ(end->exit_code, kExitNormal);
  EXPECT_TRUE(end->screen_report.empty());
  EXPECT_TRUE(end->error_text.empty());
  ExpectRows(1, 0x0F, [](int) { return kBlank; });
  EXPECT_EQ(screen().cursor_column(), 1);
  EXPECT_EQ(screen().cursor_row(), 1);
  // Just the queued Enter was taken: no other step of the run asked for a key.
  EXPECT_EQ(mp.console().keys_read(), 1);
}

}  // namespace
}  // namespace arpk
