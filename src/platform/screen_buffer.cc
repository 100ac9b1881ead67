// The PC text screen model; see screen_buffer.h.
#include "platform/screen_buffer.h"

#include <algorithm>

namespace arpk {

ScreenBuffer::ScreenBuffer() { cells_.fill(Cell{' ', 0x07}); }

std::string ScreenBuffer::RowText(int row) const { return Text(1, row, kColumns); }

std::string ScreenBuffer::Text(int column, int row, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= kColumns; ++c) {
    out.push_back(static_cast<char>(At(c, row).ch));
  }
  return out;
}

void ScreenBuffer::GotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column;
  row_ = row;
  ++generation_;
}

namespace {

// Bell, backspace, line feed and carriage return: the codes that move the
// cursor instead of being stored.
bool IsControl(uint8_t ch) { return ch < 14 && ((1u << ch) & 0x2580u) != 0; }

}  // namespace

void ScreenBuffer::Write(std::string_view text) {
  // A text of plain characters that ends before the last column (a counter,
  // a label) goes in as one copy; WriteChar would store the same cells,
  // move the cursor as far and raise the generation once per character.
  if (text.size() <= static_cast<size_t>(kColumns - column_) &&
      std::none_of(text.begin(), text.end(),
                   [](char c) { return IsControl(static_cast<uint8_t>(c)); })) {
    Cell* cell = &cells_[(row_ - 1) * kColumns + (column_ - 1)];
    for (char c : text) *cell++ = Cell{static_cast<uint8_t>(c), attr_};
    column_ += static_cast<int>(text.size());
    generation_ += text.size();
    return;
  }
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void ScreenBuffer::WriteChar(uint8_t ch) {
  ++generation_;
  switch (ch) {
    case 0x07:
      ++bells_;
      return;
    case 0x08:
      if (column_ > 1) --column_;
      return;
    case 0x0A:
      LineFeed();
      return;
    case 0x0D:
      column_ = 1;
      return;
    default:
      break;
  }
  cells_[(row_ - 1) * kColumns + (column_ - 1)] = Cell{ch, attr_};
  if (++column_ > kColumns) {
    column_ = 1;
    LineFeed();
  }
}

void ScreenBuffer::WriteLineEnd() {
  WriteChar(0x0D);
  WriteChar(0x0A);
}

void ScreenBuffer::LineFeed() {
  if (row_ < kRows) {
    ++row_;
  } else {
    ScrollUp();
  }
}

void ScreenBuffer::ScrollUp() {
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attr_});
}

void ScreenBuffer::ClrEol() {
  ++generation_;
  auto row_start = cells_.begin() + (row_ - 1) * kColumns;
  std::fill(row_start + (column_ - 1), row_start + kColumns, Cell{' ', attr_});
}

void ScreenBuffer::ClrScr() {
  ++generation_;
  cells_.fill(Cell{' ', attr_});
  column_ = 1;
  row_ = 1;
}

void ScreenBuffer::TextColor(int color) {
  uint8_t fg = static_cast<uint8_t>(color & 0x0F);
  uint8_t blink = (color >= 16) ? 0x80 : 0x00;
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | fg | blink);
}

void ScreenBuffer::TextBackground(int color) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

}  // namespace arpk
