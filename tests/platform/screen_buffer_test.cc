// The PC text screen model: wrap, scroll, clearing, attributes, bell.
#include "platform/console/screen_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace arpk {
namespace {

// Columns and rows count from 1, column first. Two characters written from column 10 fill 10 and
// 11 and leave the cursor on 12.
TEST(ScreenBufferTest, WritesAtCursorAndMovesIt) {
  ScreenBuffer s;
  s.GotoXY(10, 3);
  s.Write("AB");
  EXPECT_EQ(s.Text(10, 3, 2), "AB");
  EXPECT_EQ(s.cursor_column(), 12);
  EXPECT_EQ(s.cursor_row(), 3);
}

// Write of a text does what WriteChar does with each of its characters:
// cells, attributes, cursor, bells and generation alike.
TEST(ScreenBufferTest, WriteIsWriteCharForEachCharacter) {
  // Five characters from column 75 stop at 79, while six fill column 80 and reach the wrap, which
  // on row 25 also scrolls. The text with a zero byte gives its length, since a plain literal
  // would end at the zero.
  struct Case {
    int column, row;
    std::string text;
  } cases[] = {
      {22, 20, "     3"},
      {1, 1, ""},
      {75, 4, "12345"},
      {75, 4, "123456"},
      {75, 25, "123456"},
      {80, 25, "X"},
      {79, 25, "XY"},
      {1, 1, std::string("a\0b", 3)},
      {10, 5, "ab\acd"},
      {10, 5, "ab\bcd"},
      {10, 5, "ab\ncd"},
      {10, 5, "ab\rcd"},
      {10, 25, "ab\ncd"},
      {1, 3, std::string(80, '-')},
      {2, 3, std::string(80, '=')},
      {1, 3, "\xC4\xFF\x0E\x06\x09\x0B\x0C"},
  };
  for (const Case& c : cases) {
    ScreenBuffer whole, by_char;
    // Both screens start with text on row 25, so a case that scrolls has something to move, and
    // the bright attribute shows in whatever is written or blanked.
    for (ScreenBuffer* s : {&whole, &by_char}) {
      s->TextColor(15);
      s->GotoXY(1, 25);
      s->Write("bottom");
      s->GotoXY(c.column, c.row);
    }
    whole.Write(c.text);
    for (char ch : c.text) by_char.WriteChar(static_cast<uint8_t>(ch));
    EXPECT_TRUE(whole == by_char) << c.column << "," << c.row << " \"" << c.text << '"';
    EXPECT_EQ(whole.generation(), by_char.generation()) << c.column << "," << c.row;
  }
}

TEST(ScreenBufferTest, WrapsAtColumn80AndScrollsOnRow25) {
  ScreenBuffer s;
  s.GotoXY(1, 1);
  s.Write("top");
  s.GotoXY(80, 25);
  s.Write("XY");  // X in the last cell, the wrap scrolls, Y on the new row 25
  // X was written on row 25 and is found on 24 because the scroll lifted it with its row.
  EXPECT_EQ(s.At(80, 24).ch, 'X');
  EXPECT_EQ(s.At(1, 25).ch, 'Y');
  EXPECT_EQ(s.cursor_column(), 2);
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.Text(1, 1, 3), "   ");  // row 1 scrolled away
}

TEST(ScreenBufferTest, LineEndOnRow25Scrolls) {
  ScreenBuffer s;
  s.GotoXY(1, 25);
  s.Write("last");
  s.WriteLineEnd();
  EXPECT_EQ(s.Text(1, 24, 4), "last");
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(ScreenBufferTest, ClearingTakesCurrentAttribute) {
  ScreenBuffer s;
  s.GotoXY(5, 4);
  s.Write("hello");
  s.TextColor(15);
  s.GotoXY(7, 4);
  // Clearing starts with the cursor's own cell and runs through column 80. "hello" fills columns 5
  // to 9, so from column 7 on it is lost, and "he" keeps its old 07h.
  s.ClrEol();
  EXPECT_EQ(s.Text(5, 4, 3), "he ");
  EXPECT_EQ(s.At(5, 4).attr, 0x07);
  EXPECT_EQ(s.At(7, 4).attr, 0x0F);
  EXPECT_EQ(s.At(80, 4).attr, 0x0F);
  s.ClrScr();
  EXPECT_EQ(s.At(1, 1).attr, 0x0F);
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.cursor_row(), 1);
}

TEST(ScreenBufferTest, ColoursAndBlink) {
  // Foreground sits in the low four bits, background from bit 4, blink in bit 7. A foreground of
  // 16 + 7 = 23 keeps 7 in the low bits and turns blink on, giving 87h just as 7 + 128 does.
  struct Case {
    int fg, bg;
    uint8_t attr;
  } cases[] = {{7, 0, 0x07},        {15, 0, 0x0F},     {7 + 128, 0, 0x87},
               {15 + 128, 0, 0x8F}, {16 + 7, 0, 0x87}, {0, 7, 0x70}};
  for (const Case& c : cases) {
    ScreenBuffer s;
    s.TextColor(c.fg);
    s.TextBackground(c.bg);
    EXPECT_EQ(s.attribute(), c.attr) << "fg " << c.fg << " bg " << c.bg;
  }
}

TEST(ScreenBufferTest, BellIsCountedNotStored) {
  ScreenBuffer s;
  s.GotoXY(3, 3);
  s.Write("\a");
  EXPECT_EQ(s.bells(), 1);
  EXPECT_EQ(s.At(3, 3).ch, ' ');
  EXPECT_EQ(s.cursor_column(), 3);
}

}  // namespace
}  // namespace arpk
