// The key decoder: characters, raw escape sequences and ncurses key names
// in, PC key codes out. Each table row is one input and the codes it must
// give (0 before an extended code); the row's text names it on failure.
#include "platform/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scoped_terminal.h"
#include "platform/terminal/key_names.h"

namespace arpk {
namespace {

// What one burst of input gave. `pending` is sampled before the timeout and `codes` after it, so
// the two describe different moments.
struct Decoded {
  std::vector<int> codes;
  int refusals = 0;
  bool pending = false;  // before the final timeout
};

// Takes codes out in the order the keys came and leaves the decoder empty. Pop runs only after
// Empty has said there is a code. An extended key fills two entries, so Left comes out as 0, 0x4B.
std::vector<int> Drain(KeyDecoder& decoder) {
  std::vector<int> codes;
  while (!decoder.Empty()) codes.push_back(decoder.Pop());
  return codes;
}

// Feeds `input` as characters in one burst, then a timeout.
Decoded Decode(std::u32string_view input) {
  // A new decoder for each input, so a half sequence or a refusal count can't leak from one table
  // row into the next.
  KeyDecoder decoder;
  for (char32_t ch : input) decoder.PushChar(ch);
  Decoded out;
  out.pending = decoder.Pending();
  // Settles input that could still grow into a longer sequence: a lone Esc gives its 27 only here.
  // Draining before this call would miss such keys.
  decoder.Timeout();
  out.codes = Drain(decoder);
  out.refusals = decoder.TakeRefusals();
  // Holds for every row, even one that stops inside a sequence such as Esc [ 1 ; because a timeout
  // must leave nothing that could swallow the next key.
  EXPECT_FALSE(decoder.Pending());
  return out;
}

struct Case {
  const char* what;
  std::u32string input;
  std::vector<int> codes;
  // A row that leaves this out still checks that nothing was refused. That separates a character
  // with no code page 437 form, which counts as a refusal, from a key or sequence that is dropped
  // without one.
  int refusals = 0;
};

// Uses EXPECT, not ASSERT, so one wrong row doesn't hide the results of the rows after it.
void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Decoded d = Decode(c.input);
    EXPECT_EQ(d.codes, c.codes) << c.what;
    EXPECT_EQ(d.refusals, c.refusals) << c.what;
  }
}

// A character having a form in code page 437 is not enough. The smiley is code 1 there, which as a
// key would read as Ctrl+A, so it must be refused. The NUL row builds its string by count, because
// a literal passed as a pointer would end at the NUL and lose the rest.
TEST(KeyDecoderTest, CharactersBecomeCodePage437) {
  CheckCases({
      {"letter", U"a", {0x61}},
      {"e acute", U"\u00E9", {0x82}},
      {"a umlaut", U"\u00E4", {0x84}},
      {"box drawing", U"\u2500", {196}},
      {"no-break space", U"\u00A0", {255}},
      {"euro sign refused", U"\u20AC", {}, 1},
      {"CJK refused", U"\u4E2D", {}, 1},
      {"smiley glyph is no key", U"\u263A", {}, 1},
      {"C1 control refused", U"\u0085", {}, 1},
      {"refusal leaves its neighbours", U"a\u20ACb\u20AC", {0x61, 0x62}, 2},
      {"Ctrl+A", U"\x01", {1}},
      {"Ctrl+Z", U"\x1A", {26}},
      {"Enter", U"\r", {13}},
      {"line feed is Ctrl+Enter", U"\n", {10}},
      {"Tab", U"\t", {9}},
      {"DEL is Backspace", U"\x7F", {8}},
      {"^H is Backspace", U"\b", {8}},
      // NUL alone would make the next key read as an extended code.
      {"NUL is Ctrl+@", std::u32string(1, U'\0') + U"a", {0, 0x03, 0x61}},
  });
}

// An Esc joins what follows only if that makes a key. Esc Esc [ D is Alt with Left, one key, but
// Esc Esc x is 27 and then Alt+X. In Esc ! x the ! goes with its Esc, as Alt+! has no code, and x
// is typed as usual. Some literals are split because a hex escape takes every hex digit after it:
// \x1Bc would be one character, not Esc and c.
TEST(KeyDecoderTest, EscapeAndAltPrefix) {
  CheckCases({
      {"Esc alone", U"\x1B", {27}},
      {"Esc Esc", U"\x1B\x1B", {27, 27}},
      {"three Escs", U"\x1B\x1B\x1B", {27, 27, 27}},
      {"Alt+Q", U"\x1Bq", {0, 0x10}},
      {"Alt+Shift+Q", U"\x1BQ", {0, 0x10}},
      {"Alt+M", U"\x1Bm", {0, 0x32}},
      {"Alt+C",
       U"\x1B"
       U"c",
       {0, 0x2E}},
      {"Alt+1",
       U"\x1B"
       U"1",
       {0, 0x78}},
      {"Alt+9",
       U"\x1B"
       U"9",
       {0, 0x80}},
      {"Alt+0",
       U"\x1B"
       U"0",
       {0, 0x81}},
      {"Alt+-", U"\x1B-", {0, 0x82}},
      {"Alt+=", U"\x1B=", {0, 0x83}},
      {"Alt+.", U"\x1B.", {0, 0x34}},
      {"Alt+Enter", U"\x1B\r", {0, 0xA6}},
      {"Alt+Backspace", U"\x1B\x7F", {0, 0x0E}},
      {"Esc Tab is Shift+Tab", U"\x1B\t", {0, 0x0F}},
      {"Ctrl+Alt+Q counts as Alt+Q", U"\x1B\x11", {0, 0x10}},
      {"Alt+[ at the pause", U"\x1B[", {0, 0x1A}},
      {"Alt+O at the pause", U"\x1BO", {0, 0x18}},
      {"Alt with a key the PC lacks", U"\x1B!x", {0x78}},
      {"Alt+e acute", U"\x1B\u00E9", {}},
      {"Esc before a key sequence is Alt", U"\x1B\x1B[D", {0, 0x9B}},
      {"Esc before Alt+X", U"\x1B\x1Bx", {27, 0, 0x2D}},
      {"Esc then Alt+[ at the pause", U"\x1B\x1B[", {27, 0, 0x1A}},
      {"Esc before an unknown sequence", U"\x1B\x1B[99~", {}},
  });
}

// Drives the decoder directly, since the helper's own timeout would hide when the code appears.
// Until the timeout the Esc must be held back, as the next character may still turn it into Alt or
// a sequence.
TEST(KeyDecoderTest, EscAloneNeedsTheTimeoutAndNothingElse) {
  KeyDecoder decoder;
  decoder.PushChar(U'\x1B');
  EXPECT_TRUE(decoder.Pending());
  EXPECT_TRUE(decoder.Empty());
  decoder.Timeout();
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(Drain(decoder), std::vector<int>{27});
  decoder.Timeout();  // a timeout with nothing pending gives nothing
  EXPECT_TRUE(decoder.Empty());
}

// The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 5 is Ctrl,
// and 6 is Ctrl+Shift, which gives the Ctrl code because Ctrl outranks Shift: Right with 6 is
// 0x74, as with 5. In the rxvt rows the last character carries the modifier instead: ^ for Ctrl, $
// for Shift, @ for both. The burst row shows that a finished sequence lets the next character
// start afresh.
TEST(KeyDecoderTest, StandardSequenceForms) {
  CheckCases({
      {"CSI A", U"\x1B[A", {0, 0x48}},
      {"SS3 B", U"\x1BOB", {0, 0x50}},
      {"CSI H", U"\x1B[H", {0, 0x47}},
      {"SS3 F", U"\x1BOF", {0, 0x4F}},
      {"SS3 P", U"\x1BOP", {0, 0x3B}},
      {"Shift+Left has no code of its own", U"\x1B[1;2D", {0, 0x4B}},
      {"Ctrl+Left", U"\x1B[1;5D", {0, 0x73}},
      {"Ctrl+Right", U"\x1B[1;5C", {0, 0x74}},
      {"Ctrl+Shift+Right", U"\x1B[1;6C", {0, 0x74}},
      {"Alt+Up", U"\x1B[1;3A", {0, 0x98}},
      {"Meta counts as Alt", U"\x1B[1;9A", {0, 0x98}},
      {"Ctrl+Home", U"\x1B[1;5H", {0, 0x77}},
      {"Ctrl+End", U"\x1B[1;5F", {0, 0x75}},
      {"Ins", U"\x1B[2~", {0, 0x52}},
      {"Del", U"\x1B[3~", {0, 0x53}},
      {"Ctrl+Del", U"\x1B[3;5~", {0, 0x93}},
      {"Ctrl+PgUp", U"\x1B[5;5~", {0, 0x84}},
      {"Ctrl+PgDn", U"\x1B[6;5~", {0, 0x76}},
      {"F5", U"\x1B[15~", {0, 0x3F}},
      {"F10", U"\x1B[21~", {0, 0x44}},
      {"F11", U"\x1B[23~", {0, 0x85}},
      {"F12", U"\x1B[24~", {0, 0x86}},
      {"Shift+F1", U"\x1B[1;2P", {0, 0x54}},
      {"Ctrl+F4", U"\x1B[1;5S", {0, 0x61}},
      {"Alt+F1", U"\x1B[1;3P", {0, 0x68}},
      {"Shift+F10", U"\x1B[21;2~", {0, 0x5D}},
      {"Ctrl+F10", U"\x1B[21;5~", {0, 0x67}},
      {"Alt+F10", U"\x1B[21;3~", {0, 0x71}},
      {"Shift+F11", U"\x1B[23;2~", {0, 0x87}},
      {"Shift+F12", U"\x1B[24;2~", {0, 0x88}},
      {"Ctrl+F11", U"\x1B[23;5~", {0, 0x89}},
      {"Ctrl+F12", U"\x1B[24;5~", {0, 0x8A}},
      {"Alt+F11", U"\x1B[23;3~", {0, 0x8B}},
      {"Alt+F12", U"\x1B[24;3~", {0, 0x8C}},
      {"modifier alone after SS3", U"\x1BO5P", {0, 0x5E}},
      {"Shift+Tab", U"\x1B[Z", {0, 0x0F}},
      {"keypad Enter", U"\x1BOM", {13}},
      {"keypad 0", U"\x1BOp", {0x30}},
      {"keypad +", U"\x1BOk", {0x2B}},
      {"keypad centre", U"\x1B[E", {}},
      {"Linux F1", U"\x1B[[A", {0, 0x3B}},
      {"Linux F5", U"\x1B[[E", {0, 0x3F}},
      {"VT220 F1", U"\x1B[11~", {0, 0x3B}},
      {"VT220 F13 is Shift+F3", U"\x1B[25~", {0, 0x56}},
      {"rxvt Ctrl+Ins", U"\x1B[2^", {0, 0x92}},
      {"rxvt Shift+Home", U"\x1B[7$", {0, 0x47}},
      {"rxvt Ctrl+Shift+Del", U"\x1B[3@", {0, 0x93}},
      {"rxvt Ctrl+F1", U"\x1B[11^", {0, 0x5E}},
      {"rxvt Shift+F11", U"\x1B[23$", {0, 0x87}},
      {"rxvt Shift+Up", U"\x1B[a", {0, 0x48}},
      {"rxvt Ctrl+Left", U"\x1BOd", {0, 0x73}},
      {"two keys in one burst", U"\x1B[Ax\x1BOD", {0, 0x48, 0x78, 0, 0x4B}},
  });
}

// Two layouts for the same facts: CSI u puts the character code first and the modifier second,
// while the form starting with 27 has the modifier before the code. Both must end as the plain
// character would. Code 97 with Ctrl gives 97 - 96 = 1, and 8364 is the euro sign, refused and
// counted as if typed. A part after a colon, like 65 in 97:65, doesn't change the key.
TEST(KeyDecoderTest, CodeAndModifierForms) {
  CheckCases({
      {"CSI u Ctrl+Enter", U"\x1B[13;5u", {10}},
      {"modifyOtherKeys Ctrl+Enter", U"\x1B[27;5;13~", {10}},
      {"CSI u Shift+Enter is Enter", U"\x1B[13;2u", {13}},
      {"CSI u Alt+Enter", U"\x1B[13;3u", {0, 0xA6}},
      {"CSI u Enter", U"\x1B[13u", {13}},
      {"CSI u Esc", U"\x1B[27u", {27}},
      {"CSI u Backspace", U"\x1B[127u", {8}},
      {"CSI u Shift+Tab", U"\x1B[9;2u", {0, 0x0F}},
      {"CSI u Ctrl+A", U"\x1B[97;5u", {1}},
      {"CSI u Ctrl+Shift+A", U"\x1B[97;6u", {1}},
      {"CSI u Alt+A", U"\x1B[97;3u", {0, 0x1E}},
      {"CSI u Shift+a", U"\x1B[97;2u", {0x41}},
      {"CSI u with an alternate key", U"\x1B[97:65;5u", {1}},
      {"CSI u e acute", U"\x1B[233u", {0x82}},
      {"CSI u euro sign refused", U"\x1B[8364u", {}, 1},
      {"modifyOtherKeys Alt+X", U"\x1B[27;3;120~", {0, 0x2D}},
      {"modifyOtherKeys Ctrl+]", U"\x1B[27;5;93~", {29}},
      {"modifyOtherKeys Ctrl+1 has no PC code", U"\x1B[27;5;49~", {}},
  });
}

// The letter after a sequence marks where it must end. Stopping too early would type the leftovers
// as keys, and stopping too late would eat the letter. The X10 mouse report is the odd one: three
// more characters belong to it after the M, here a space and two exclamation marks, so z is the
// first real key.
TEST(KeyDecoderTest, UnknownSequencesAreSwallowedWhole) {
  CheckCases({
      {"unknown tilde number", U"\x1B[99~a", {0x61}},
      {"bracketed paste keeps the text", U"\x1B[200~hi\x1B[201~", {0x68, 0x69}},
      {"device attributes report", U"\x1B[?1;2cz", {0x7A}},
      {"SGR mouse report", U"\x1B[<0;10;5Mz", {0x7A}},
      {"X10 mouse report", U"\x1B[M !!z", {0x7A}},
      {"intermediate character", U"\x1B[1 qz", {0x7A}},
      {"Super modifier", U"\x1B[1;17Az", {0x7A}},
      {"private-use key code", U"\x1B[57399uz", {0x7A}},
      {"focus report", U"\x1B[Iz", {0x7A}},
      {"half a sequence at the pause", U"\x1B[1;", {}},
      {"broken by Enter: Enter stays", U"\x1B[1\r", {13}},
      {"broken by Esc: the new one counts", U"\x1B[1\x1B[B", {0, 0x50}},
      {"over-long sequence", U"\x1B[" + std::u32string(200, U'1') + U"~z", {0x7A}},
  });
}

// No timeout is sent, so the codes must come from the last character itself. In Esc [ [ A the
// second bracket must not be taken as the end, or A would be typed as a letter.
TEST(KeyDecoderTest, SequenceIsPendingUntilItsLastCharacter) {
  for (std::u32string seq : {U"\x1B[24;5~", U"\x1B[27;5;13~", U"\x1BOP", U"\x1B[[A"}) {
    KeyDecoder decoder;
    // Stops one short of the end, as the last character is pushed separately below. Writing i + 1
    // < size avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < seq.size(); ++i) {
      decoder.PushChar(seq[i]);
      EXPECT_TRUE(decoder.Pending()) << i;
      EXPECT_TRUE(decoder.Empty()) << i;
    }
    decoder.PushChar(seq.back());
    EXPECT_FALSE(decoder.Pending());
    EXPECT_FALSE(decoder.Empty());
  }
}

struct NameCase {
  const char* name;
  std::vector<int> codes;
};

// Sends no timeout: a named key is complete in itself, so it may leave nothing pending. A name
// that stands for no key gives an empty list.
std::vector<int> DecodeName(const char* name) {
  KeyDecoder decoder;
  decoder.PushKey(KeyPressForName(name));
  EXPECT_FALSE(decoder.Pending()) << name;
  return Drain(decoder);
}

TEST(KeyDecoderTest, NcursesKeyNames) {
  // Must stay alive through the loop below, because the key that a number past 12 means depends on
  // the terminal in force.
  ScopedTerminal none(nullptr);  // xterm's layout of KEY_F(13) and up
  // Numbers past 12 go in blocks of twelve: Shift from 13, Ctrl from 25, Ctrl+Shift from 37, Alt
  // from 49. KEY_F(35) is 10 past 25, so it is Ctrl+F11, 0x89. KEY_F(37) gives the same code as
  // KEY_F(25), since Shift adds nothing to Ctrl. The digit ending a name like kLFT5 is the
  // modifier parameter; with 7, Ctrl+Alt, Alt wins and gives 0x9B.
  const NameCase cases[] = {
      {"KEY_LEFT", {0, 0x4B}},
      {"KEY_RIGHT", {0, 0x4D}},
      {"KEY_UP", {0, 0x48}},
      {"KEY_DOWN", {0, 0x50}},
      {"KEY_HOME", {0, 0x47}},
      {"KEY_END", {0, 0x4F}},
      {"KEY_PPAGE", {0, 0x49}},
      {"KEY_NPAGE", {0, 0x51}},
      {"KEY_IC", {0, 0x52}},
      {"KEY_DC", {0, 0x53}},
      {"KEY_BTAB", {0, 0x0F}},
      {"KEY_ENTER", {13}},
      {"KEY_BACKSPACE", {8}},
      {"KEY_F(1)", {0, 0x3B}},
      {"KEY_F(10)", {0, 0x44}},
      {"KEY_F(11)", {0, 0x85}},
      {"KEY_F(12)", {0, 0x86}},
      {"KEY_F(13)", {0, 0x54}},
      {"KEY_F(22)", {0, 0x5D}},
      {"KEY_F(23)", {0, 0x87}},
      {"KEY_F(24)", {0, 0x88}},
      {"KEY_F(25)", {0, 0x5E}},
      {"KEY_F(34)", {0, 0x67}},
      {"KEY_F(35)", {0, 0x89}},
      {"KEY_F(36)", {0, 0x8A}},
      {"KEY_F(37)", {0, 0x5E}},
      {"KEY_F(49)", {0, 0x68}},
      {"KEY_F(58)", {0, 0x71}},
      {"KEY_F(59)", {0, 0x8B}},
      {"KEY_F(60)", {0, 0x8C}},
      {"KEY_F(61)", {0, 0x68}},
      {"kLFT5", {0, 0x73}},
      {"kRIT5", {0, 0x74}},
      {"kDC5", {0, 0x93}},
      {"kIC5", {0, 0x92}},
      {"kHOM3", {0, 0x97}},
      {"kHOM5", {0, 0x77}},
      {"kEND5", {0, 0x75}},
      {"kPRV5", {0, 0x84}},
      {"kNXT5", {0, 0x76}},
      {"kUP5", {0, 0x8D}},
      {"kDN5", {0, 0x91}},
      {"kLFT3", {0, 0x9B}},
      {"kLFT7", {0, 0x9B}},
      {"kRIT6", {0, 0x74}},
      {"kUP", {0, 0x48}},
      {"kDN", {0, 0x50}},
      {"kFND5", {0, 0x77}},
      {"KEY_SLEFT", {0, 0x4B}},
      {"KEY_SF", {0, 0x50}},
      {"KEY_SDC", {0, 0x53}},
      {"KEY_FIND", {0, 0x47}},
      {"KEY_SELECT", {0, 0x4F}},
      {"KEY_EOL", {0, 0x75}},
      {"KEY_A1", {0x37}},
      {"KEY_C3", {0x33}},
      {"kpADD", {0x2B}},
      {"kpZRO", {0x30}},
      {"KEY_BEG", {}},
      {"KEY_MOUSE", {}},
      {"KEY_RESIZE", {}},
      {"KEY_F(0)", {}},
      {"KEY_F(99)", {}},
      {"KEY_F(1", {}},
      {"kLFT9", {}},
      {"kLFTx", {}},
      {"", {}},
  };
  for (const NameCase& c : cases) EXPECT_EQ(DecodeName(c.name), c.codes) << c.name;
}

// A named key settles whatever characters are pending before it adds its own codes. A lone Esc
// becomes its Alt. Esc [ can stand as Alt+[, so 0, 0x1A comes out first and the key follows
// unmodified. Esc [ 1 is no key by itself and is dropped.
TEST(KeyDecoderTest, KeyNamesMixWithCharacters) {
  struct Step {
    char32_t ch;       // a character, when `name` is null
    const char* name;  // a key ncurses decoded
  };
  struct MixCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<int> codes;
  } cases[] = {
      {"Esc then a key is Alt", {{U'\x1B', nullptr}, {0, "KEY_LEFT"}}, {0, 0x9B}},
      {"Esc then F1 is Alt+F1", {{U'\x1B', nullptr}, {0, "KEY_F(1)"}}, {0, 0x68}},
      {"two Escs then a key",
       {{U'\x1B', nullptr}, {U'\x1B', nullptr}, {0, "KEY_UP"}},
       {27, 0, 0x98}},
      {"a half sequence before a key is dropped",
       {{U'\x1B', nullptr}, {U'[', nullptr}, {U'1', nullptr}, {0, "KEY_UP"}},
       {0, 0x48}},
      {"Esc [ before a key",
       {{U'\x1B', nullptr}, {U'[', nullptr}, {0, "KEY_UP"}},
       {0, 0x1A, 0, 0x48}},
      {"characters around a key",
       {{U'a', nullptr}, {0, "KEY_DC"}, {U'b', nullptr}},
       {0x61, 0, 0x53, 0x62}},
  };
  for (const MixCase& c : cases) {
    KeyDecoder decoder;
    for (const Step& s : c.steps) {
      // The name decides which kind of step this is; the 0 in `ch` beside a name is filler and
      // isn't sent as NUL.
      if (s.name != nullptr) {
        decoder.PushKey(KeyPressForName(s.name));
      } else {
        decoder.PushChar(s.ch);
      }
    }
    // Comes after the last step only, so an Esc held before a named key has to be settled by that
    // key, not by a pause.
    decoder.Timeout();
    EXPECT_EQ(Drain(decoder), c.codes) << c.what;
  }
}

}  // namespace
}  // namespace arpk
