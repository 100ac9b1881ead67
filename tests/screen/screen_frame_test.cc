// The screen frame's operations: attributes from the screen flags, runs of
// one character, the status rows, the prompt column and the work area.
#include "screen/screen_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/program.h"
#include "support/memory_platform.h"

namespace arpk {
namespace {

// Applies the frame operations to a program on a memory console and reads the resulting text,
// attributes and cursor back from the screen buffer. Inputs are set as fields of the program's
// frame before each operation. Rows are filled with a letter first, so that the tests show both
// what an operation clears and what it leaves.
class ScreenFrameTest : public ::testing::Test {
 protected:
  ScreenBuffer& screen() { return mp.console().screen(); }

  // Columns 1 to 79 of rows `first` to `last` hold `ch` (the 80th column
  // of row 25 cannot be written without scrolling).
  void Fill(int first, int last, char ch) {
    for (int row = first; row <= last; ++row) {
      screen().GotoXY(1, row);
      screen().Write(std::string(79, ch));
    }
  }
  std::string Blank() { return std::string(80, ' '); }
  // What a filled row reads back as: Fill stops at column 79, so column 80 is still blank.
  std::string Full(char ch) { return std::string(79, ch) + ' '; }

  MemoryPlatform mp;
  Program p{mp.platform()};
};

// Highlight adds 8 to the base and blink sets 80h, so 7 with both gives 8Fh. Reverse overrides the
// two and gives 70h in each combination listed.
TEST_F(ScreenFrameTest, ApplyTextAttributes) {
  struct Case {
    uint8_t base;
    bool highlight, blink, reverse;
    uint8_t attr;
  };
  const Case cases[] = {
      {7, false, false, false, 0x07},   {7, true, false, false, 0x0F},
      {7, false, true, false, 0x87},    {7, true, true, false, 0x8F},
      {7, false, false, true, 0x70},    {7, true, true, true, 0x70},
      {7, true, false, true, 0x70},     {0, false, false, false, 0x00},
      {0xF8, true, false, false, 0x00},  // 0F8h + 8 wraps to 0
      {0x7C, true, false, false, 0x84},  // foreground 132: colour 4, blinking
  };
  for (const Case& c : cases) {
    // Start from a blinking reverse attribute so every bit must be set anew.
    screen().SetAttribute(0xFF);
    p.frame.BaseAttr = c.base;
    p.frame.Highlight = c.highlight;
    p.frame.Blink = c.blink;
    p.frame.Reverse = c.reverse;
    ApplyTextAttributes(p.frame);
    EXPECT_EQ(screen().attribute(), c.attr)
        << "base " << int(c.base) << " highlight " << c.highlight << " blink " << c.blink
        << " reverse " << c.reverse;
  }
}

TEST(RepeatCharTest, CountsOutsideZeroTo80AreClamped) {
  struct Case {
    int16_t count;
    size_t length;
  };
  const Case cases[] = {{-32768, 0}, {-5, 0},  {0, 0},    {1, 1},     {79, 79},
                        {80, 80},    {81, 80}, {200, 80}, {32767, 80}};
  for (const Case& c : cases) {
    EXPECT_EQ(RepeatChar(196, c.count), std::string(c.length, '\xC4')) << "count " << c.count;
  }
}

// The column is the text length plus 2, but at most 76: 73 gives 75, while 74, 75 and 90 give 76.
// The text itself is cut at 80 characters.
TEST_F(ScreenFrameTest, ShowPromptSetsPromptColumn) {
  struct Case {
    size_t length;
    int16_t column;
    size_t written;
  };
  const Case cases[] = {{0, 2, 0},    {1, 3, 1},    {44, 46, 44}, {73, 75, 73},
                        {74, 76, 74}, {75, 76, 75}, {80, 76, 80}, {90, 76, 80}};
  for (const Case& c : cases) {
    std::string text(c.length, 'q');
    // Running letters instead of one repeated character make a shifted or wrongly cut text
    // visible.
    for (size_t i = 0; i < c.length; ++i) text[i] = static_cast<char>('a' + i % 26);
    p.frame.PromptText = text;
    ShowPrompt(p.frame);
    EXPECT_EQ(p.frame.PromptColumn, c.column) << "length " << c.length;
    std::string expected = text.substr(0, c.written) + std::string(80 - c.written, ' ');
    EXPECT_EQ(screen().RowText(24), expected) << "length " << c.length;
    // A prompt of 80 or more characters fills row 24 to its last column and must not spill into
    // the next row.
    EXPECT_EQ(screen().RowText(25), Blank()) << "length " << c.length;
  }
}

TEST_F(ScreenFrameTest, PromptAndHintClearEachOther) {
  Fill(23, 25, 'x');
  p.frame.PromptText = "Question?";
  ShowPrompt(p.frame);
  EXPECT_EQ(screen().RowText(23), Blank());
  EXPECT_EQ(screen().RowText(24), "Question?" + std::string(71, ' '));
  EXPECT_EQ(screen().RowText(25), Full('x'));

  ShowAbortHint(p.frame);
  EXPECT_EQ(screen().RowText(23), "ESC:Abort" + std::string(71, ' '));
  EXPECT_EQ(screen().RowText(24), Blank());

  // PromptText is still set in the frame, so showing the prompt again needs no new text.
  ShowPrompt(p.frame);
  EXPECT_EQ(screen().RowText(23), Blank());
  EXPECT_EQ(screen().RowText(25), Full('x'));
}

// Rows 22 and 25 stand guard on both sides of the cleared rows. The cursor ends at the start of
// row 24 whether or not row 23 is kept.
TEST_F(ScreenFrameTest, ClearStatusRowsKeepsHintRowWhenAsked) {
  for (bool keep : {false, true}) {
    Fill(22, 25, 'x');
    p.frame.KeepHintRow = keep;
    ClearStatusRows(p.frame);
    EXPECT_EQ(screen().RowText(22), Full('x'));
    EXPECT_EQ(screen().RowText(23), keep ? Full('x') : Blank()) << "keep " << keep;
    EXPECT_EQ(screen().RowText(24), Blank());
    EXPECT_EQ(screen().RowText(25), Full('x'));
    EXPECT_EQ(screen().cursor_column(), 1);
    EXPECT_EQ(screen().cursor_row(), 24);
  }
}

TEST_F(ScreenFrameTest, ClearWorkAreaClearsRows3To21WithCurrentAttribute) {
  Fill(1, 25, 'x');
  // Set after Fill, so cleared cells carry 0Fh and untouched ones still carry 07h.
  screen().SetAttribute(0x0F);
  ClearWorkArea(p.frame);
  for (int row = 1; row <= 25; ++row) {
    bool work = row >= 3 && row <= 21;
    EXPECT_EQ(screen().RowText(row), work ? Blank() : Full('x')) << "row " << row;
    EXPECT_EQ(screen().At(1, row).attr, work ? 0x0F : 0x07) << "row " << row;
    // Column 80 was blank before the call, so its text proves nothing; only the attribute shows
    // that clearing reached the row's end.
    EXPECT_EQ(screen().At(80, row).attr, work ? 0x0F : 0x07) << "row " << row;
  }
  EXPECT_EQ(screen().cursor_column(), 1);
  EXPECT_EQ(screen().cursor_row(), 21);
  EXPECT_EQ(screen().bells(), 0);
}

}  // namespace
}  // namespace arpk
