// Cells of the PC text screen as curses draws them; see terminal_render.h.
#include "platform/terminal/terminal_render.h"

#include <string_view>

#include "platform/dos/cp437.h"

namespace arpk {
namespace {

// Outside UTF-8: the alternate-set letter of codes 176 to 223 (shades, box
// drawing, full block), ' ' where the terminal has no such character. The
// terminal's line drawing is single-lined, so double lines draw single.
constexpr std::string_view kLineDrawing =
    "haaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl0    ";
static_assert(kLineDrawing.size() == 48);

// Outside UTF-8, everything else as one ASCII character: codes 0 to 31,
// then 128 to 255 (the line characters here serve only when the terminal
// has no alternate set; curses substitutes its own then).
constexpr std::string_view kAsciiLow = " oov*****oo????*><|!PS_|^v><L-^v";
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--\?\?!<>"
    "###|+++++++|++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "asGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(kAsciiLow.size() == 32 && kAsciiHigh.size() == 128);

}  // namespace

short CursesColor(int pc_color) {
  int c = pc_color & 7;
  short base = static_cast<short>(((c & 1) << 2) | (c & 2) | ((c & 4) >> 2));
  return static_cast<short>(base + (pc_color & 8));
}

CellStyle StyleOf(uint8_t attr, int colors) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  CellStyle s;
  s.blink = (attr & 0x80) != 0;
  if (colors >= 16) {
    s.fg = CursesColor(fg);
    s.bg = CursesColor(bg);
  } else if (colors >= 8) {
    s.fg = CursesColor(fg & 7);
    s.bg = CursesColor(bg);
    s.bold = (fg & 8) != 0;
  } else {
    s.bold = (fg & 8) != 0;
    s.reverse = bg != 0;
  }
  return s;
}

short ColorPairs::PairOf(short fg, short bg) {
  auto it = pairs_.find({fg, bg});
  if (it != pairs_.end()) return it->second;
  short next = static_cast<short>(pairs_.size() + 1);
  if (next >= limit_) return 0;
  pairs_.emplace(std::make_pair(fg, bg), next);
  init_(next, fg, bg);
  return next;
}

const CellLook& AttributeLooks::Of(uint8_t attr) {
  if (known_[attr]) return looks_[attr];
  CellStyle style = StyleOf(attr, colors_);
  short pair = 0;
  if (style.fg >= 0) {
    pair = pairs_.PairOf(style.fg, style.bg);
    if (pair == 0) style = StyleOf(attr, 0);
  }
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.reverse) attrs |= A_REVERSE;
  known_[attr] = true;
  looks_[attr] = CellLook{attrs, pair};
  return looks_[attr];
}

Glyph GlyphOf(uint8_t code, bool utf8) {
  if (utf8) return Glyph{false, Cp437ToUnicode(code)};
  if (code >= 176 && code < 176 + kLineDrawing.size() && kLineDrawing[code - 176] != ' ') {
    return Glyph{true, static_cast<char32_t>(kLineDrawing[code - 176])};
  }
  if (code < 32) return Glyph{false, static_cast<char32_t>(kAsciiLow[code])};
  if (code == 127) return Glyph{false, U'^'};
  if (code >= 128) return Glyph{false, static_cast<char32_t>(kAsciiHigh[code - 128])};
  return Glyph{false, static_cast<char32_t>(code)};
}

}  // namespace arpk
