// The line editor: keys in, text, cursor, ending key, bells and screen out.
#include "input/line_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "driver/program.h"
#include "input/key_reader.h"
#include "support/memory_platform.h"

namespace arpk {
namespace {

std::string Char(uint8_t code) { return std::string(1, static_cast<char>(code)); }
// Concatenating these strings keeps their zero bytes, so key scripts can be joined with + and
// still hold extended keys.
std::string Ext(uint8_t code) { return std::string(1, '\0') + static_cast<char>(code); }

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
const std::string kBackspace = "\b";
const std::string kTab = "\t";
const std::string kCtrlEnter = "\n";
const std::string kLeft = Ext(0x4B);
const std::string kRight = Ext(0x4D);
const std::string kIns = Ext(0x52);
const std::string kDel = Ext(0x53);
const std::string kCtrlLeft = Ext(0x73);
const std::string kCtrlRight = Ext(0x74);
const std::string kHome = Ext(0x47);
const std::string kF1 = Ext(0x3B);

// Builds an exit or allowed set with just the listed codes on. Exit sets are matched against
// control codes, so 47h there means Home and not the letter G.
CodeSet Codes(std::initializer_list<uint8_t> codes) {
  CodeSet set;
  for (uint8_t c : codes) set.set(c);
  return set;
}

// Screen columns count from 1, so the cursor index within the text is the cursor column minus
// kColumn. Index 0 is the first character.
constexpr int16_t kColumn = 10;
constexpr int16_t kRow = 5;

class LineEditorTest : public ::testing::Test {
 protected:
  // Enter is the single exit key unless a test replaces the set. A script that lacks an exit key
  // would leave the edit waiting for more input.
  LineEditorTest() { p.editor.ExitKeys = Codes({EnterCode}); }

  // Edits `text` in a field at column 10 of row 5 with the scripted keys.
  std::string Edit(std::string text, int16_t length, const std::string& keys) {
    // All keys are queued before the edit starts, because EditField returns only when the edit has
    // ended. The text is a by-value copy that EditField changes in place.
    mp.console().AddKeys(keys);
    EditField(p.editor, text, kColumn, kRow, length);
    return text;
  }
  ScreenBuffer& screen() { return mp.console().screen(); }
  // The screen as it stood when the last key was read.
  const ScreenBuffer& last_wait() { return mp.console().snapshots().back(); }
  // The cursor index when the last key was read.
  int last_cursor() { return last_wait().cursor_column() - kColumn; }
  // Gives the row a visible background, so a test can tell cells the editor wrote, even with
  // blanks, from cells it left alone.
  void FillRow(char ch) {
    screen().GotoXY(1, kRow);
    screen().Write(std::string(80, ch));
  }

  // mp must be declared before p: members are initialized in declaration order, and p is built
  // from mp.platform().
  MemoryPlatform mp;
  Program p{mp.platform()};
};

TEST(LineEditorTableTest, KeysInTextOut) {
  struct Case {
    std::string name;
    std::string text;
    int16_t length;
    std::string keys;
    std::string result;
    // Taken before the last key acts. In the row where Backspace is an exit key, the cursor is 1
    // although Backspace still goes on to remove the B.
    int cursor;  // when the last key was read
    // The code that ended the edit, which need not be the last key typed: Tab, Ctrl+Enter and the
    // clearing keys report 13 when Enter is an exit key.
    uint8_t control;
    int bells;
    CodeSet exits = Codes({EnterCode});
  };
  // Some rows are easy to misread. Backspace deletes the character under the cursor and then steps
  // left: at index 2 of ABC it removes C and lands on 1, but past the end of AB it just moves. Tab
  // deletes as many characters as the field is long, starting at the cursor: with length 3 at
  // index 1, ABCDEFG loses BCD and becomes AEFG. Left and Del end insert mode, even when Left is
  // refused, while keys without an action beep and keep it.
  const Case cases[] = {
      {"overwrite", "ABC", 5, "xy" + kEnter, "xyC", 2, 13, 0},
      {"overwrite appends at the end", "AB", 5, kCtrlRight + "C" + kEnter, "ABC", 3, 13, 0},
      {"overwrite at the field's end beeps", "AB", 2, kCtrlRight + "C" + kEnter, "AB", 2, 13, 1},
      {"text longer than the field", "ABCDEF", 3, "xyzw" + kEnter, "xyzDEF", 3, 13, 1},
      {"insert before the cursor", "ABC", 5, kRight + kIns + "x" + kEnter, "AxBC", 2, 13, 0},
      {"insert at the end appends until full", "AB", 5, kCtrlRight + kIns + "xyzw" + kEnter,
       "ABxyz", 5, 13, 1},
      {"insert in a full field, cursor first", "ABC", 3, kIns + "x" + kEnter, "ABC", 0, 13, 1},
      {"insert in a full field, cursor last", "ABC", 3, kCtrlRight + kIns + "x" + kEnter, "ABC", 3,
       13, 1},
      {"Ins is no toggle", "ABC", 5, kIns + kIns + "x" + kEnter, "xABC", 1, 13, 0},
      {"Left ends insert mode", "ABC", 5, kRight + kIns + kLeft + "x" + kEnter, "xBC", 1, 13, 0},
      {"Left refused still ends insert mode", "ABC", 5, kIns + kLeft + "x" + kEnter, "xBC", 1, 13,
       1},
      {"Right at the end beeps", "AB", 5, kRight + kRight + kRight + "C" + kEnter, "ABC", 3, 13, 1},
      {"Backspace after the last character", "AB", 5, kCtrlRight + kBackspace + kEnter, "AB", 1, 13,
       0},
      {"Backspace twice", "AB", 5, kCtrlRight + kBackspace + kBackspace + kEnter, "A", 0, 13, 0},
      {"Backspace takes the character under the cursor", "ABC", 5,
       kRight + kRight + kBackspace + kEnter, "AB", 1, 13, 0},
      {"Backspace at the first position", "AB", 5, kBackspace + kEnter, "AB", 0, 13, 0},
      {"Del under the cursor", "ABC", 5, kRight + kDel + kEnter, "AC", 1, 13, 0},
      {"Del at the end", "AB", 5, kCtrlRight + kDel + kEnter, "AB", 2, 13, 0},
      {"Del ends insert mode", "ABC", 5, kIns + kDel + "x" + kEnter, "xC", 1, 13, 0},
      {"Ctrl+Left", "ABC", 5, kCtrlRight + kCtrlLeft + "x" + kEnter, "xBC", 1, 13, 0},
      {"Alt+.", "ABC", 5, kCtrlRight + Ext(0x34) + "x" + kEnter, "xBC", 1, 13, 0},
      {"Alt+F11", "ABC", 5, kCtrlRight + Ext(0x8B) + "x" + kEnter, "xBC", 1, 13, 0},
      {"Shift+Tab", "ABC", 5, kCtrlRight + Ext(0x0F) + "x" + kEnter, "xBC", 1, 13, 0},
      {"Ctrl+Right", "ABC", 5, kCtrlRight + "x" + kEnter, "ABCx", 4, 13, 0},
      {"extended 36h", "ABC", 5, Ext(0x36) + "x" + kEnter, "ABCx", 4, 13, 0},
      {"Ctrl+F12", "ABC", 5, Ext(0x8A) + "x" + kEnter, "ABCx", 4, 13, 0},
      {"Tab cuts at the cursor and ends", "ABCD", 4, kRight + kRight + kTab, "AB", 2, 13, 0},
      {"Ctrl+Enter cuts at the cursor and ends", "ABCD", 4, kRight + kCtrlEnter, "A", 1, 13, 0},
      {"Tab cuts field length characters only", "ABCDEFG", 3, kRight + kTab, "AEFG", 1, 13, 0},
      {"extended 39h clears", "ABC", 5, kRight + Ext(0x39), "", 1, 13, 0},
      {"Alt+C clears", "ABC", 5, kRight + Ext(0x2E), "", 1, 13, 0},
      {"extended 38h clears", "ABC", 5, kRight + Ext(0x38), "", 1, 13, 0},
      {"keypad Alt+Enter clears", "ABC", 5, kRight + Ext(0xA6), "", 1, 13, 0},
      {"Esc without being an exit key", "AB", 5, kEsc + kEnter, "AB", 0, 13, 1},
      {"keys without action keep insert mode", "ABC", 5, kIns + kHome + kF1 + "x" + kEnter, "xABC",
       1, 13, 2},
      {"control characters refused", "AB", 5, Char(1) + Char(7) + Char(31) + Char(255) + kEnter,
       "AB", 0, 13, 4},
      {"trailing blanks go", "AB  ", 5, kEnter, "AB", 0, 13, 0},
      {"blanks only", "   ", 5, kEnter, "", 0, 13, 0},
      {"leading and inner blanks stay", "  A B ", 6, kEnter, "  A B", 0, 13, 0},
      {"Tab goes on when Enter is no exit key", "ABCD", 4, kRight + kRight + kTab + "Z" + kEsc,
       "ABZ", 3, 27, 0, Codes({EscCode})},
      {"clear goes on when Enter is no exit key", "ABC", 5, Ext(0x39) + "Q" + kEsc, "Q", 1, 27, 0,
       Codes({EscCode})},
      {"Enter beeps when it is no exit key", "AB", 5, kEnter + kEsc, "AB", 0, 27, 1,
       Codes({EscCode})},
      {"an exit key with an action acts first", "AB", 5, kRight + kBackspace, "A", 1, 8, 0,
       Codes({EnterCode, 8})},
      {"Home as exit key", "AB", 5, kRight + kHome, "AB", 1, 0x47, 0, Codes({EnterCode, 0x47})},
      {"F1 as exit key", "AB", 5, kF1, "AB", 0, 0x3B, 0, Codes({0x3B})},
  };
  for (const Case& c : cases) {
    // A new platform and program for each row keep bells, snapshots and editor options from
    // leaking into the next one.
    MemoryPlatform fresh;
    Program q(fresh.platform());
    q.editor.ExitKeys = c.exits;
    fresh.console().AddKeys(c.keys);
    std::string text = c.text;
    EditField(q.editor, text, kColumn, kRow, c.length);
    EXPECT_EQ(text, c.result) << c.name;
    EXPECT_EQ(q.keys.ControlKey, c.control) << c.name;
    EXPECT_EQ(fresh.console().screen().bells(), c.bells) << c.name;
    // A snapshot is taken for each code read, so the last one shows the cursor as the final key
    // found it. When that key is extended, it lies between its two codes, with the cursor not yet
    // moved.
    EXPECT_EQ(fresh.console().snapshots().back().cursor_column() - kColumn, c.cursor) << c.name;
    EXPECT_EQ(fresh.console().keys_left(), 0u) << c.name;
  }
}

TEST_F(LineEditorTest, OnePositionAnswerInUpperCase) {
  p.editor.UpcaseInput = true;
  std::string text = Edit("N", 1, "yy" + kEnter);
  // One snapshot for each of the three codes. Number 0 still shows the N, number 1 follows the
  // first y and number 2 follows the refused second y.
  ASSERT_EQ(mp.console().snapshots().size(), 3u);
  const ScreenBuffer& after_y = mp.console().snapshots()[1];
  EXPECT_EQ(after_y.At(kColumn, kRow).ch, 'Y');
  EXPECT_EQ(after_y.cursor_column(), kColumn + 1);
  EXPECT_EQ(after_y.bells(), 0);
  EXPECT_EQ(last_wait().bells(), 1);  // the second y: the field is full
  EXPECT_EQ(text, "Y");
  EXPECT_EQ(p.keys.ControlKey, EnterCode);
  EXPECT_FALSE(p.editor.UpcaseInput);
}

TEST_F(LineEditorTest, FillCharactersShownThenBlanked) {
  FillRow('.');
  std::string text = Edit("AB", 5, kEnter);
  // Seven cells from column 9: one dot outside, A and B, three fill characters up to column 14,
  // and one dot outside. The outer dots prove that the field keeps within its five columns.
  EXPECT_EQ(last_wait().Text(kColumn - 1, kRow, 7), ".AB___.");
  EXPECT_EQ(screen().Text(kColumn - 1, kRow, 7), ".AB   .");
  EXPECT_EQ(text, "AB");
}

TEST_F(LineEditorTest, FieldRedrawnBeforeEveryKey) {
  FillRow('.');
  p.editor.FieldFillChar = '*';
  Edit("ABC", 5, kDel + "x" + kEnter);
  const auto& shots = mp.console().snapshots();
  ASSERT_EQ(shots.size(), 4u);  // Del is two codes
  EXPECT_EQ(shots[0].Text(kColumn, kRow, 6), "ABC**.");
  EXPECT_EQ(shots[2].Text(kColumn, kRow, 6), "BC***.");
  // Snapshot 2 is the wait for x, after Del removed the A. Snapshot 3 is the wait for Enter, after
  // x overwrote the B and moved the cursor to index 1.
  EXPECT_EQ(shots[3].Text(kColumn, kRow, 6), "xC***.");
  EXPECT_EQ(shots[3].cursor_column(), kColumn + 1);
  EXPECT_EQ(screen().Text(kColumn, kRow, 6), "xC   .");
  EXPECT_EQ(p.editor.FieldFillChar, '_');
}

TEST_F(LineEditorTest, TrailingBlanksStayOnScreen) {
  FillRow('.');
  Edit("", 5, "A  " + kEnter);
  // The row began as dots, so the blanks in columns 11 to 14 were written by the editor: the two
  // typed ones, then the two cells where fill characters stood.
  EXPECT_EQ(screen().Text(kColumn, kRow, 6), "A    .");
  EXPECT_EQ(screen().Text(kColumn + 1, kRow, 2), "  ");
}

TEST_F(LineEditorTest, FullOrOverfullFieldHasNoFill) {
  FillRow('.');
  Edit("ABCDEF", 3, kEnter);
  // The field length limits typing, not display: all six characters are drawn, past the three
  // columns of the field, and the dot after them survives.
  EXPECT_EQ(last_wait().Text(kColumn, kRow, 7), "ABCDEF.");
  EXPECT_EQ(screen().Text(kColumn, kRow, 7), "ABCDEF.");
}

TEST_F(LineEditorTest, FillCharIWritesNothing) {
  FillRow('.');
  p.editor.FieldFillChar = 'I';
  std::string text = Edit("AB", 5, "x" + kRight + kEnter);
  for (const ScreenBuffer& shot : mp.console().snapshots()) {
    EXPECT_EQ(shot.RowText(kRow), std::string(80, '.'));
  }
  EXPECT_EQ(screen().RowText(kRow), std::string(80, '.'));
  EXPECT_EQ(last_cursor(), 2);
  EXPECT_EQ(text, "xB");
  EXPECT_EQ(p.editor.FieldFillChar, '_');
}

TEST_F(LineEditorTest, ClearAtStartEmptiesBeforeFirstDisplay) {
  p.editor.ClearAtStart = true;
  std::string text = Edit("ABC", 4, "x" + kEnter);
  // The first snapshot precedes the first key, so four fill characters there show that ABC was
  // dropped before anything was drawn.
  EXPECT_EQ(mp.console().snapshots().front().Text(kColumn, kRow, 4), "____");
  EXPECT_EQ(text, "x");
  EXPECT_FALSE(p.editor.ClearAtStart);
}

TEST(LineEditorTableTest, LetterCase) {
  struct Case {
    bool up, low;
    std::string result;
  };
  // 84h and 8Eh (code page 437 letters) are no letters to the case options.
  const std::string typed = "aZ1\x84\x8E";
  // When both options are on, lower case wins. The digit and the two codes above 127 come through
  // unchanged in all four rows.
  const Case cases[] = {{false, false, "aZ1\x84\x8E"},
                        {true, false, "AZ1\x84\x8E"},
                        {false, true, "az1\x84\x8E"},
                        {true, true, "az1\x84\x8E"}};
  for (const Case& c : cases) {
    MemoryPlatform fresh;
    Program q(fresh.platform());
    q.editor.ExitKeys = Codes({EnterCode});
    q.editor.UpcaseInput = c.up;
    q.editor.LowcaseInput = c.low;
    fresh.console().AddKeys(typed + kEnter);
    std::string text;
    EditField(q.editor, text, kColumn, kRow, 10);
    EXPECT_EQ(text, c.result) << "up " << c.up << " low " << c.low;
    EXPECT_FALSE(q.editor.UpcaseInput);
    EXPECT_FALSE(q.editor.LowcaseInput);
  }
}

// Case, clearing, staying and fill options return to their defaults after an edit, while the exit
// keys, the allowed set and its custom flag persist. Callers must set the first group again before
// each edit. Ending with Esc shows that the reset does not depend on Enter.
TEST_F(LineEditorTest, OptionsAreOneShot) {
  LineEditor& e = p.editor;
  e.UpcaseInput = e.LowcaseInput = e.ClearAtStart = true;
  e.StayWhenFull = false;
  e.FieldFillChar = '#';
  e.CustomAllowedChars = true;
  e.AllowedChars = Codes({'A', 'B'});
  e.ExitKeys = Codes({EnterCode, EscCode});
  // StayWhenFull is off here, but the empty text is shorter than the field, so Esc is still read
  // and ends the edit.
  Edit("", 5, kEsc);
  EXPECT_FALSE(e.UpcaseInput);
  EXPECT_FALSE(e.LowcaseInput);
  EXPECT_FALSE(e.ClearAtStart);
  EXPECT_TRUE(e.StayWhenFull);
  EXPECT_EQ(e.FieldFillChar, '_');
  EXPECT_TRUE(e.CustomAllowedChars);
  EXPECT_EQ(e.AllowedChars, Codes({'A', 'B'}));
  EXPECT_EQ(e.ExitKeys, Codes({EnterCode, EscCode}));
}

TEST_F(LineEditorTest, CustomAllowedChars) {
  p.editor.CustomAllowedChars = true;
  p.editor.AllowedChars = Codes({'A', 'B'});
  EXPECT_EQ(Edit("", 5, "AxB" + kEnter), "AB");
  EXPECT_EQ(screen().bells(), 1);
}

TEST_F(LineEditorTest, ControlCharactersRefusedEvenWhenAllowed) {
  p.editor.CustomAllowedChars = true;
  p.editor.AllowedChars.set();
  // Codes 1, 31 and 255 ring the bell although their bits are on; 254 is the highest code
  // accepted. Hence three bells and two characters.
  EXPECT_EQ(Edit("", 5, Char(1) + Char(31) + Char(255) + "a" + Char(254) + kEnter), "a\xFE");
  EXPECT_EQ(screen().bells(), 3);
}

TEST_F(LineEditorTest, AllowedCharsReloadedUnlessCustom) {
  // Without the custom flag this set is overwritten by the default one, so x and y are accepted
  // and the default set remains in the editor afterwards.
  p.editor.AllowedChars = Codes({'A'});
  EXPECT_EQ(Edit("", 5, "xy" + kEnter), "xy");
  EXPECT_EQ(p.editor.AllowedChars, DefaultAllowedChars());
  EXPECT_EQ(screen().bells(), 0);
}

TEST(LineEditorTableTest, NotStayingWhenFullEndsWithoutAKey) {
  struct Case {
    int16_t length;
    std::string keys;
    std::string result;
  };
  // Filling the field acts like pressing Enter, though none is queued. Length 0 counts as full
  // from the start, so that edit ends without reading a key.
  const Case cases[] = {{1, "a", "a"}, {3, "xyz", "xyz"}, {0, "", ""}};
  for (const Case& c : cases) {
    MemoryPlatform fresh;
    Program q(fresh.platform());
    q.editor.ExitKeys = Codes({EnterCode});
    q.editor.StayWhenFull = false;
    fresh.console().AddKeys(c.keys);
    std::string text;
    EditField(q.editor, text, kColumn, kRow, c.length);
    EXPECT_EQ(text, c.result) << "length " << c.length;
    EXPECT_EQ(q.keys.ControlKey, EnterCode) << "length " << c.length;
    // The last typed character must not remain in CharKey: the caller sees the same pair as after
    // a real Enter.
    EXPECT_EQ(q.keys.CharKey, 0) << "length " << c.length;
    EXPECT_EQ(fresh.console().keys_read(), static_cast<int>(c.keys.size()));
    EXPECT_TRUE(q.editor.StayWhenFull);
  }
}

TEST_F(LineEditorTest, NotStayingWhenFullWithoutEnterKeepsReading) {
  // Enter cannot end this edit, so a full field waits for a key instead of
  // ringing the bell for ever.
  p.editor.ExitKeys = Codes({EscCode});
  p.editor.StayWhenFull = false;
  // The a fills the field, the b is refused with the one bell, and Esc then ends the edit.
  EXPECT_EQ(Edit("", 1, "ab" + kEsc), "a");
  EXPECT_EQ(p.keys.ControlKey, EscCode);
  EXPECT_EQ(screen().bells(), 1);
}

TEST(TrimTrailingBlanksTest, CutsTo80ThenTrims) {
  struct Case {
    std::string in, out;
  };
  // The order matters for 79 x, a blank and y. Cutting to 80 drops the y, and trimming then
  // removes the blank, leaving 79. Trimming first would find no trailing blank and leave 80
  // characters ending in one. Tabs do not count as blanks.
  const Case cases[] = {
      {"", ""},
      {"AB  ", "AB"},
      {"   ", ""},
      {"  A B  ", "  A B"},
      {"A\tB\t", "A\tB\t"},
      {std::string(90, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + " y", std::string(79, 'x')},
      {std::string(80, ' ') + "y", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimTrailingBlanks(c.in), c.out) << "[" << c.in << "]";
}

TEST(LowerCaseLetterTest, OnlyAToZ) {
  // @ and [ are the neighbours of A and Z in the code table, so they catch a range that is off by
  // one at either end.
  const std::pair<uint8_t, uint8_t> cases[] = {{'A', 'a'}, {'Z', 'z'}, {'M', 'm'}, {'@', '@'},
                                               {'[', '['}, {'a', 'a'}, {'1', '1'}, {0x8E, 0x8E}};
  for (auto [in, out] : cases) EXPECT_EQ(LowerCaseLetter(in), out) << int(in);
}

TEST(DefaultAllowedCharsTest, BlankTo254) {
  CodeSet set = DefaultAllowedChars();
  // Codes 32 to 254 inclusive: 254 - 32 + 1 = 223.
  EXPECT_EQ(set.count(), 223u);
  EXPECT_FALSE(set.test(0));
  EXPECT_FALSE(set.test(31));
  EXPECT_TRUE(set.test(32));
  EXPECT_TRUE(set.test(254));
  EXPECT_FALSE(set.test(255));
}

TEST_F(LineEditorTest, BeepChangesNothingButTheBellCount) {
  screen().GotoXY(7, 8);
  screen().Write("abc");
  ScreenBuffer before = screen();
  Beep(p.console.screen());
  EXPECT_EQ(screen().bells(), 1);
  EXPECT_EQ(screen().RowText(8), before.RowText(8));
  // Writing three characters from column 7 left the cursor on column 10, and the beep must not
  // move it.
  EXPECT_EQ(screen().cursor_column(), 10);
  EXPECT_EQ(screen().cursor_row(), 8);
}

}  // namespace
}  // namespace arpk
