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

  // Writes that a loop run for every record keeps back: the buffer makes
  // them before it is next read or changed in any way, so they stand in
  // their place among all other writes and show whenever the screen can be
  // seen, yet a loop that nothing reads between two rounds pays for none.
  class Deferred {
   public:
    // Makes the writes on `screen`.
    virtual void Write(ScreenBuffer& screen) = 0;

   protected:
    ~Deferred() = default;
  };

  ScreenBuffer();
  // A copy holds the writes kept back made; nothing stays deferred in it.
  ScreenBuffer(const ScreenBuffer& other);
  ScreenBuffer& operator=(const ScreenBuffer& other);

  // Keeps `writes` back; `changes` is what they add to generation(), which
  // counts them now. Handing over the same object again before the buffer
  // made its writes stands for writes that cover the earlier ones wholly
  // (the same cells and more, the cursor left by the later): only the later
  // are made. Writes of another object are made first.
  void Defer(Deferred& writes, uint64_t changes) {
    if (deferred_ != nullptr && deferred_ != &writes) Settle();
    deferred_ = &writes;
    generation_ += changes;
  }
  // Makes the writes kept back, if any.
  void Settle() const {
    if (deferred_ != nullptr) [[unlikely]]
      MakeDeferred();
  }

  // Cells and cursor; columns and rows count from 1.
  const Cell& At(int column, int row) const {
    return Settled().cells_[(row - 1) * kColumns + (column - 1)];
  }
  int cursor_column() const { return Settled().column_; }
  int cursor_row() const { return Settled().row_; }
  uint8_t attribute() const { return Settled().attr_; }
  int bells() const { return Settled().bells_; }
  // Rises on every change of cells or cursor, so a backend can tell when it
  // must draw again.
  uint64_t generation() const { return Settled().generation_; }

  // The characters of one row (80 of them), or `length` from `column`.
  std::string RowText(int row) const;
  std::string Text(int column, int row, int length) const;

  // Cursor to column, row; out-of-range positions are ignored, as the
  // console driver ignored them.
  void GotoXY(int column, int row) {
    Settle();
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
  void Bell() {
    Settle();
    ++bells_;
  }

  // The current attribute. A foreground of 16 or more sets colour mod 16
  // and blinking; the background takes its low three bits.
  void TextColor(int color);
  void TextBackground(int color);
  void SetAttribute(uint8_t attr) {
    Settle();
    attr_ = attr;
  }

  bool operator==(const ScreenBuffer& other) const;

 private:
  void LineFeed();
  void ScrollUp();
  void MakeDeferred() const;
  const ScreenBuffer& Settled() const {
    Settle();
    return *this;
  }

  std::array<Cell, kColumns * kRows> cells_;
  int column_ = 1;
  int row_ = 1;
  uint8_t attr_ = 0x07;
  int bells_ = 0;
  uint64_t generation_ = 0;
  Deferred* deferred_ = nullptr;
};

}  // namespace arpk
