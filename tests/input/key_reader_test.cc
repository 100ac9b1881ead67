// The key reader: codes from the console in, key pair out.
#include "input/key_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/program.h"
#include "support/memory_platform.h"

namespace arpk {
namespace {

// A key press as the console delivers it: a character code, or 0 and the
// extended code.
std::string Char(uint8_t code) { return std::string(1, static_cast<char>(code)); }
// The zero byte is built with the count constructor because a literal starting with \0 would give
// an empty string. An extended key is therefore two codes in the queue.
std::string Ext(uint8_t code) { return std::string(1, '\0') + static_cast<char>(code); }

TEST(KeyReaderTest, CodesInPairOut) {
  struct Case {
    std::string name;
    std::string codes;
    uint8_t char_key, control_key;
  };
  // One half of the pair is 0 in each row. Codes 8, 9, 10, 13 and 27 go to the control half, while
  // the other codes below 32 listed here stay characters. Three extended codes are translated: 8Ah
  // becomes 36h, 8Bh becomes 34h and 38h becomes 2Eh, so different keys can share one control
  // code.
  const Case cases[] = {
      {"a", Char('a'), 0x61, 0},
      {"blank", Char(' '), 0x20, 0},
      {"Backspace", Char(8), 0, 0x08},
      {"Tab", Char(9), 0, 0x09},
      {"Ctrl+Enter", Char(10), 0, 0x0A},
      {"Enter", Char(13), 0, 0x0D},
      {"Esc", Char(27), 0, 0x1B},
      {"Ctrl+A", Char(1), 1, 0},
      {"Ctrl+G", Char(7), 7, 0},
      {"Ctrl+K", Char(11), 11, 0},
      {"Ctrl+L", Char(12), 12, 0},
      {"Ctrl+N", Char(14), 14, 0},
      {"Ctrl+Z", Char(26), 26, 0},
      {"Ctrl+\\", Char(28), 28, 0},
      {"code 31", Char(31), 31, 0},
      {"code 255", Char(255), 255, 0},
      {"code 196", Char(196), 196, 0},
      {"Left", Ext(0x4B), 0, 0x4B},
      {"Right", Ext(0x4D), 0, 0x4D},
      {"F1", Ext(0x3B), 0, 0x3B},
      {"Shift+Tab", Ext(0x0F), 0, 0x0F},
      {"Ctrl+F12", Ext(0x8A), 0, 0x36},
      {"Alt+F11", Ext(0x8B), 0, 0x34},
      {"extended 38h", Ext(0x38), 0, 0x2E},
      {"extended 36h", Ext(0x36), 0, 0x36},
      {"extended 34h", Ext(0x34), 0, 0x34},
      {"Alt+C", Ext(0x2E), 0, 0x2E},
      {"keypad Alt+Enter", Ext(0xA6), 0, 0xA6},
      {"Ins", Ext(0x52), 0, 0x52},
      {"Del", Ext(0x53), 0, 0x53},
      {"extended 1Bh", Ext(0x1B), 0, 0x1B},
  };
  for (const Case& c : cases) {
    MemoryPlatform mp;
    Program p(mp.platform());
    // Both halves start non-zero, so a half that ReadKeyPair forgot to clear would show up as 55h
    // or 66h.
    p.keys = {0x55, 0x66};
    mp.console().AddKeys(c.codes + "z");  // z: the next key press, not to be touched
    ReadKeyPair(p.console, p.keys.CharKey, p.keys.ControlKey);
    EXPECT_EQ(p.keys.CharKey, c.char_key) << c.name;
    EXPECT_EQ(p.keys.ControlKey, c.control_key) << c.name;
    // The count is in codes, not key presses: F1 must read two, and a plain character one.
    EXPECT_EQ(mp.console().keys_read(), static_cast<int>(c.codes.size())) << c.name;
    EXPECT_EQ(mp.console().keys_left(), 1u) << c.name;
  }
}

TEST(KeyReaderTest, ReadsInOrderAndWaitsForLateKeys) {
  MemoryPlatform mp;
  Program p(mp.platform());
  mp.console().AddKeys(Ext(0x8A) + "x\r");
  mp.console().AddKeys(Char(27), 5);  // pressed later: ReadKeyPair waits for it
  // The five queued codes make four pairs, since 0 and 8Ah are read together and come out as
  // control code 36h.
  const std::pair<uint8_t, uint8_t> expected[] = {{0, 0x36}, {'x', 0}, {0, 13}, {0, 27}};
  for (auto [char_key, control_key] : expected) {
    ReadKeyPair(p.console, p.keys.CharKey, p.keys.ControlKey);
    EXPECT_EQ(p.keys.CharKey, char_key);
    EXPECT_EQ(p.keys.ControlKey, control_key);
  }
  EXPECT_EQ(mp.console().keys_left(), 0u);
}

TEST(KeyReaderTest, ScratchCharacterLeavesCharKeyAlone) {
  MemoryPlatform mp;
  Program p(mp.platform());
  p.keys.CharKey = 'Q';
  mp.console().AddKeys("a" + Char(27));
  // The caller chooses where the character goes. Passing a local variable keeps the Q in CharKey,
  // while ControlKey is still overwritten by both reads.
  uint8_t scratch = 0;
  ReadKeyPair(p.console, scratch, p.keys.ControlKey);
  EXPECT_EQ(scratch, 'a');
  EXPECT_EQ(p.keys.ControlKey, 0);
  ReadKeyPair(p.console, scratch, p.keys.ControlKey);
  EXPECT_EQ(scratch, 0);
  EXPECT_EQ(p.keys.ControlKey, EscCode);
  EXPECT_EQ(p.keys.CharKey, 'Q');
}

}  // namespace
}  // namespace arpk
