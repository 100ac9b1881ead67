// How a cell of the PC text screen looks on a terminal, as pure functions
// the terminal console draws with: the attribute byte as curses colours and
// attributes for the terminal's colour count, colour pairs handed out on
// demand within the terminal's limit, and a code-page-437 character as the
// Unicode character (UTF-8 locale) or as the terminal's line drawing and
// ASCII (any other locale).
#pragma once

#include <curses.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace arpk {

// The PC's colours in curses' numbering (the PC has blue where curses has
// red: bits 0 and 2 trade places).
short CursesColor(int pc_color);

// An attribute byte on a terminal with `colors` colours. With 16 or more the
// bright foreground is colours 8 to 15 (so 0Fh is colour 15); with 8 it is
// bold; with fewer there are no colours: bright is bold and any background
// is reverse video. Blink is blink everywhere.
struct CellStyle {
  short fg = -1;  // curses colour numbers; -1 without colour
  short bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const CellStyle&) const = default;
};
CellStyle StyleOf(uint8_t attr, int colors);

// Colour pairs 1 to limit - 1, handed out in the order (fg, bg) first asks
// for them; pair 0 is the terminal's own default and is never handed out.
// `init` is called once for each new pair (curses' init_pair).
class ColorPairs {
 public:
  using Init = std::function<void(short pair, short fg, short bg)>;
  ColorPairs(int limit, Init init) : limit_(limit), init_(std::move(init)) {}

  // The pair of (fg, bg), or 0 when every pair is taken.
  short PairOf(short fg, short bg);

 private:
  int limit_;
  Init init_;
  std::map<std::pair<short, short>, short> pairs_;
};

// What curses draws for one attribute byte: attributes and colour pair.
struct CellLook {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool operator==(const CellLook&) const = default;
};

// The looks of the 256 attribute bytes, worked out on first use. When the
// pairs run out, an attribute falls back to the look without colours.
class AttributeLooks {
 public:
  AttributeLooks(int colors, int color_pairs, ColorPairs::Init init)
      : colors_(colors), pairs_(color_pairs, std::move(init)) {}
  const CellLook& Of(uint8_t attr);

 private:
  int colors_;
  ColorPairs pairs_;
  std::array<CellLook, 256> looks_{};
  std::array<bool, 256> known_{};
};

// A code-page-437 character as the terminal draws it: a Unicode character,
// or (outside UTF-8) the letter of a line-drawing character in the
// terminal's alternate set (acs_map: 'q' is the horizontal line), or ASCII.
struct Glyph {
  bool line_drawing = false;
  char32_t ch = U' ';
  bool operator==(const Glyph&) const = default;
};
Glyph GlyphOf(uint8_t code, bool utf8);

}  // namespace arpk
