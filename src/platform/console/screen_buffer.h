// The PC text screen: 80 x 25 cells, each a code-page-437 character code and
// an attribute byte (bits 0-3 foreground, 4-6 background, 7 blink), plus the
// cursor and the current attribute. It behaves as the text screen did under
// the console driver: writing past column 80 wraps to the next row, a line
// end or a wrap on row 25 scrolls the screen up one row, clearing takes the
// current attribute, and the bell is counted but not stored. Every backend
// draws from this model; tests read it directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace arpk {

class ScreenBuffer {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
  };

  ScreenBuffer();

  // Cells and cursor; columns and rows count from 1.
  const Cell& At(int column, int row) const { return cells_[(row - 1) * kColumns + (column - 1)]; }
  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  uint8_t attribute() const { return attr_; }
  int bells() const { return bells_; }
  // Rises on every change of cells or cursor, so a backend can tell when it
  // must draw again.
  uint64_t generation() const { return generation_; }

  // The characters of one row (80 of them), or `length` from `column`.
  std::string RowText(int row) const;
  std::string Text(int column, int row, int length) const;

  // Cursor to column, row; out-of-range positions are ignored, as the
  // console driver ignored them.
  void GotoXY(int column, int row) {
    if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
    column_ = column;
    row_ = row;
    ++generation_;
  }
  // Writes the characters at the cursor. 07h rings the bell, 08h moves the
  // cursor left within the row, 0Ah moves it down (scrolling at row 25),
  // 0Dh moves it to column 1; every other code is stored as a character.
  void Write(std::string_view text);
  void WriteChar(uint8_t ch);
  // Carriage return and line feed.
  void WriteLineEnd();
  void ClrEol();
  void ClrScr();
  void Bell() { ++bells_; }

  // The current attribute. A foreground of 16 or more sets colour mod 16
  // and blinking; the background takes its low three bits.
  void TextColor(int color);
  void TextBackground(int color);
  void SetAttribute(uint8_t attr) { attr_ = attr; }

  bool operator==(const ScreenBuffer&) const = default;

 private:
  void LineFeed();
  void ScrollUp();

  std::array<Cell, kColumns * kRows> cells_;
  int column_ = 1;
  int row_ = 1;
  uint8_t attr_ = 0x07;
  int bells_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace arpk
