// How cells look on terminals: attribute bytes by colour count, colour pairs
// within the terminal's limit, and code-page-437 characters in UTF-8 and
// other locales.
#include "platform/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace arpk {
namespace {

TEST(TerminalRenderTest, AttributeByColourCount) {
  struct Case {
    uint8_t attr;
    int colors;
    CellStyle style;
  } cases[] = {
      // 07h and 0Fh: colour 7 and 15 with 16 or more colours, bold with 8.
      {0x07, 256, {7, 0, false, false, false}},
      {0x0F, 256, {15, 0, false, false, false}},
      {0x07, 16, {7, 0, false, false, false}},
      {0x0F, 16, {15, 0, false, false, false}},
      {0x07, 8, {7, 0, false, false, false}},
      {0x0F, 8, {7, 0, true, false, false}},
      {0x07, 0, {-1, -1, false, false, false}},
      {0x0F, 0, {-1, -1, true, false, false}},
      // Blink is blink everywhere.
      {0x8F, 16, {15, 0, false, true, false}},
      {0x87, 8, {7, 0, false, true, false}},
      {0x8F, 0, {-1, -1, true, true, false}},
      // PC colour order to curses': yellow (brown + bright) on blue.
      {0x1E, 16, {COLOR_YELLOW + 8, COLOR_BLUE, false, false, false}},
      {0x1E, 8, {COLOR_YELLOW, COLOR_BLUE, true, false, false}},
      {0x4C, 16, {COLOR_RED + 8, COLOR_RED, false, false, false}},
      {0x31, 16, {COLOR_BLUE, COLOR_CYAN, false, false, false}},
      // Without colours a background shows as reverse video.
      {0x70, 0, {-1, -1, false, false, true}},
      {0x70, 8, {COLOR_BLACK, COLOR_WHITE, false, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StyleOf(c.attr, c.colors), c.style)
        << "attr " << std::hex << int(c.attr) << std::dec << ", " << c.colors << " colours";
  }
}

TEST(TerminalRenderTest, PairsStayWithinTheLimit) {
  // 8 colours with 64 pairs: pair 0 is the terminal's, so 63 of the 64
  // (fg, bg) combinations get one and the last falls back to none.
  std::vector<short> inits;
  ColorPairs pairs(64, [&](short pair, short, short) { inits.push_back(pair); });
  std::set<short> seen;
  for (short fg = 0; fg < 8; ++fg) {
    for (short bg = 0; bg < 8; ++bg) {
      short p = pairs.PairOf(fg, bg);
      if (fg == 7 && bg == 7) {
        EXPECT_EQ(p, 0);
      } else {
        EXPECT_GT(p, 0);
        EXPECT_LT(p, 64);
        EXPECT_TRUE(seen.insert(p).second) << "pair " << p << " handed out twice";
      }
    }
  }
  EXPECT_EQ(inits.size(), 63u);
  EXPECT_EQ(pairs.PairOf(0, 0), 1);  // asked again: the same pair, no new init
  EXPECT_EQ(inits.size(), 63u);
}

TEST(TerminalRenderTest, LooksOfTheProgramsAttributes) {
  int inits = 0;
  auto count = [&](short, short, short) { ++inits; };

  AttributeLooks eight(8, 64, count);
  EXPECT_EQ(eight.Of(0x07), (CellLook{A_NORMAL, 1}));
  EXPECT_EQ(eight.Of(0x0F), (CellLook{A_BOLD, 1}));  // same pair, told apart by bold
  EXPECT_EQ(eight.Of(0x8F), (CellLook{A_BOLD | A_BLINK, 1}));
  EXPECT_EQ(inits, 1);

  AttributeLooks sixteen(256, 256, count);
  EXPECT_EQ(sixteen.Of(0x07), (CellLook{A_NORMAL, 1}));
  EXPECT_EQ(sixteen.Of(0x0F), (CellLook{A_NORMAL, 2}));  // colour 15, not bold

  AttributeLooks none(0, 0, count);
  EXPECT_EQ(none.Of(0x0F), (CellLook{A_BOLD, 0}));
  EXPECT_EQ(none.Of(0x70), (CellLook{A_REVERSE, 0}));

  // Out of pairs: the look without colours.
  AttributeLooks scarce(8, 2, count);
  EXPECT_EQ(scarce.Of(0x07), (CellLook{A_NORMAL, 1}));
  EXPECT_EQ(scarce.Of(0x70), (CellLook{A_REVERSE, 0}));
  EXPECT_EQ(scarce.Of(0x0F), (CellLook{A_BOLD, 1}));
}

TEST(TerminalRenderTest, CharactersByLocale) {
  struct Case {
    uint8_t code;
    bool utf8;
    Glyph glyph;
  } cases[] = {
      {0xC4, true, {false, U'\u2500'}},  // horizontal rule
      {0xB3, true, {false, U'\u2502'}},
      {0xC9, true, {false, U'\u2554'}},
      {'A', true, {false, U'A'}},
      {0x84, true, {false, U'\u00E4'}},
      {0x01, true, {false, U'\u263A'}},
      {0x00, true, {false, U' '}},
      // Elsewhere: the terminal's line drawing for box characters...
      {0xC4, false, {true, U'q'}},
      {0xB3, false, {true, U'x'}},
      {0xDA, false, {true, U'l'}},
      {0xBF, false, {true, U'k'}},
      {0xC0, false, {true, U'm'}},
      {0xD9, false, {true, U'j'}},
      {0xC3, false, {true, U't'}},
      {0xB4, false, {true, U'u'}},
      {0xC2, false, {true, U'w'}},
      {0xC1, false, {true, U'v'}},
      {0xC5, false, {true, U'n'}},
      {0xCD, false, {true, U'q'}},  // double lines draw single
      {0xC9, false, {true, U'l'}},
      {0xBC, false, {true, U'j'}},
      {0xDB, false, {true, U'0'}},
      {0xB1, false, {true, U'a'}},
      // ... and ASCII for the rest.
      {'A', false, {false, U'A'}},
      {' ', false, {false, U' '}},
      {0x84, false, {false, U'a'}},
      {0x9A, false, {false, U'U'}},
      {0xE1, false, {false, U's'}},
      {0xDC, false, {false, U'#'}},
      {0xF8, false, {false, U'o'}},
      {0xFF, false, {false, U' '}},
      {0x00, false, {false, U' '}},
      {0x1A, false, {false, U'>'}},
      {0x7F, false, {false, U'^'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphOf(c.code, c.utf8), c.glyph)
        << "code " << int(c.code) << (c.utf8 ? " in UTF-8" : " elsewhere");
  }
}

TEST(TerminalRenderTest, OutsideUtf8EveryCharacterIsPrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    Glyph g = GlyphOf(static_cast<uint8_t>(code), false);
    EXPECT_GE(g.ch, U' ') << code;
    EXPECT_LT(g.ch, U'\x7F') << code;
  }
}

}  // namespace
}  // namespace arpk
