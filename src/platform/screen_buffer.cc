// The PC text screen model; see screen_buffer.h.
#include "platform/screen_buffer.h"

#include <algorithm>

namespace arpk {

ScreenBuffer::ScreenBuffer() { cells_.fill(Cell{' ', 0x07}); }

ScreenBuffer::ScreenBuffer(const ScreenBuffer& other) { *this = other; }

ScreenBuffer& ScreenBuffer::operator=(const ScreenBuffer& other) {
  if (this == &other) return *this;
  Settle();
  other.Settle();
  cells_ = other.cells_;
  column_ = other.column_;
  row_ = other.row_;
  attr_ = other.attr_;
  bells_ = other.bells_;
  generation_ = other.generation_;
  return *this;
}

bool ScreenBuffer::operator==(const ScreenBuffer& other) const {
  Settle();
  other.Settle();
  return cells_ == other.cells_ && column_ == other.column_ && row_ == other.row_ &&
         attr_ == other.attr_ && bells_ == other.bells_ && generation_ == other.generation_;
}

// Only a buffer that was handed writes holds any, and that one was not
// const: making them changes what it is.
void ScreenBuffer::MakeDeferred() const {
  auto* self = const_cast<ScreenBuffer*>(this);
  Deferred* writes = deferred_;
  self->deferred_ = nullptr;
  // Defer counted the changes already.
  const uint64_t generation = generation_;
  writes->Write(*self);
  self->generation_ = generation;
}

std::string ScreenBuffer::RowText(int row) const { return Text(1, row, kColumns); }

std::string ScreenBuffer::Text(int column, int row, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= kColumns; ++c) {
    out.push_back(static_cast<char>(At(c, row).ch));
  }
  return out;
}

void ScreenBuffer::Write(std::string_view text) {
  Settle();
  // Within the row (no wrap can come), characters are stored straight, as
  // WriteChar would store them, until one below 0Eh that may be a control
  // code; from there on WriteChar takes them one by one.
  size_t i = 0;
  if (text.size() <= static_cast<size_t>(kColumns - column_)) {
    // In locals: the cells are bytes, and a store through them would make
    // the compiler load the members again.
    const uint8_t attr = attr_;
    Cell* cells = &cells_[(row_ - 1) * kColumns + (column_ - 1)];
    for (; i < text.size(); ++i) {
      auto ch = static_cast<uint8_t>(text[i]);
      if (ch < 0x0E) break;
      cells[i] = Cell{ch, attr};
    }
    column_ += static_cast<int>(i);
    generation_ += i;
  }
  for (; i < text.size(); ++i) WriteChar(static_cast<uint8_t>(text[i]));
}

void ScreenBuffer::WriteChar(uint8_t ch) {
  Settle();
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
  Settle();
  ++generation_;
  auto row_start = cells_.begin() + (row_ - 1) * kColumns;
  std::fill(row_start + (column_ - 1), row_start + kColumns, Cell{' ', attr_});
}

void ScreenBuffer::ClrScr() {
  Settle();
  ++generation_;
  cells_.fill(Cell{' ', attr_});
  column_ = 1;
  row_ = 1;
}

void ScreenBuffer::TextColor(int color) {
  Settle();
  uint8_t fg = static_cast<uint8_t>(color & 0x0F);
  uint8_t blink = (color >= 16) ? 0x80 : 0x00;
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | fg | blink);
}

void ScreenBuffer::TextBackground(int color) {
  Settle();
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

}  // namespace arpk
