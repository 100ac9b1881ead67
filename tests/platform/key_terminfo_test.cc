// The key decoder against the key sequences that real terminal
// descriptions declare (xterm, screen, tmux, the Linux console, rxvt): each
// sequence, fed as characters as the plain console feeds it, must give the
// PC code of its key, and so must the key name that ncurses itself gives
// the sequence. The entries come from the system's terminfo database
// (ncurses-base and ncurses-term, installed by scripts/setup).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/keys/key_decoder.h"
#include "platform/scoped_terminal.h"
#include "platform/terminal/key_names.h"

namespace arpk {
namespace {

const char* const kTerminals[] = {"xterm-256color", "screen", "tmux-256color", "linux",
                                  "rxvt-unicode"};

struct CapCase {
  std::string cap;
  std::vector<int> codes;
  bool required;
};

// The capabilities and their keys' PC codes.
std::vector<CapCase> CapCases() {
  std::vector<CapCase> cases = {
      {"kcub1", {0, 0x4B}, true}, {"kcuf1", {0, 0x4D}, true}, {"kcuu1", {0, 0x48}, true},
      {"kcud1", {0, 0x50}, true}, {"khome", {0, 0x47}, true}, {"kend", {0, 0x4F}, true},
      {"kpp", {0, 0x49}, true},   {"knp", {0, 0x51}, true},   {"kich1", {0, 0x52}, true},
      {"kdch1", {0, 0x53}, true}, {"kcbt", {0, 0x0F}, true},  {"kbs", {8}, true},
      {"kf11", {0, 0x85}, true},  {"kf12", {0, 0x86}, true},  {"kent", {13}, false},
      {"kfnd", {0, 0x47}, false}, {"kslt", {0, 0x4F}, false}, {"kel", {0, 0x75}, false},
  };
  for (int n = 1; n <= 10; ++n) cases.push_back({"kf" + std::to_string(n), {0, 0x3A + n}, true});
  // Modified keys: the stem, then its codes alone (also with Shift), with
  // Ctrl and with Alt; the suffix is xterm's modifier parameter.
  struct Stem {
    const char* stem;
    int plain, ctrl, alt;
  } stems[] = {{"LFT", 0x4B, 0x73, 0x9B}, {"RIT", 0x4D, 0x74, 0x9D}, {"UP", 0x48, 0x8D, 0x98},
               {"DN", 0x50, 0x91, 0xA0},  {"HOM", 0x47, 0x77, 0x97}, {"END", 0x4F, 0x75, 0x9F},
               {"PRV", 0x49, 0x84, 0x99}, {"NXT", 0x51, 0x76, 0xA1}, {"IC", 0x52, 0x92, 0xA2},
               {"DC", 0x53, 0x93, 0xA3},  {"FND", 0x47, 0x77, 0x97}};
  for (const Stem& s : stems) {
    std::string k = std::string("k") + s.stem;
    cases.push_back({k, {0, s.plain}, false});
    cases.push_back({k + "3", {0, s.alt}, false});   // Alt
    cases.push_back({k + "4", {0, s.alt}, false});   // Shift+Alt
    cases.push_back({k + "5", {0, s.ctrl}, false});  // Ctrl
    cases.push_back({k + "6", {0, s.ctrl}, false});  // Ctrl+Shift
    cases.push_back({k + "7", {0, s.alt}, false});   // Ctrl+Alt: Alt wins
  }
  return cases;
}

// The sequence of `cap` in the current description; empty when absent.
std::string Sequence(const std::string& cap) {
  const char* s = tigetstr(cap.c_str());
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return "";
  return s;
}

std::vector<int> Drain(KeyDecoder& decoder) {
  std::vector<int> codes;
  while (!decoder.Empty()) codes.push_back(decoder.Pop());
  return codes;
}

// Feeds the bytes of `seq` as characters, without a timeout: a complete
// sequence must not wait for one.
std::vector<int> DecodeRaw(const std::string& seq, bool& pending) {
  KeyDecoder decoder;
  for (unsigned char byte : seq) decoder.PushChar(byte);
  pending = decoder.Pending();
  return Drain(decoder);
}

std::vector<int> DecodeName(const char* name) {
  KeyDecoder decoder;
  decoder.PushKey(KeyPressForName(name));
  return Drain(decoder);
}

TEST(KeyTerminfoTest, DeclaredSequencesDecodeToTheirKeys) {
  for (const char* term : kTerminals) {
    ScopedTerminal terminal(term);
    ASSERT_TRUE(terminal.ok()) << "no terminfo entry " << term << " (scripts/setup installs them)";
    for (const CapCase& c : CapCases()) {
      std::string seq = Sequence(c.cap);
      if (seq.empty()) {
        EXPECT_FALSE(c.required) << term << " lacks " << c.cap;
        continue;
      }
      bool pending = false;
      EXPECT_EQ(DecodeRaw(seq, pending), c.codes) << term << " " << c.cap;
      EXPECT_FALSE(pending) << term << " " << c.cap;
    }
  }
}

// Past F12 the same number means different keys: xterm's kf13 is Shift+F1,
// the Linux console's and rxvt's are Shift+F3. The raw sequence and the
// name ncurses reports must agree, whatever the terminal.
TEST(KeyTerminfoTest, FunctionKeysPastF12FollowTheTerminal) {
  struct Anchor {
    const char* term;
    int n;
    int code;
  } anchors[] = {
      {"xterm-256color", 13, 0x54}, {"xterm-256color", 24, 0x88}, {"xterm-256color", 25, 0x5E},
      {"xterm-256color", 36, 0x8A}, {"xterm-256color", 49, 0x68}, {"xterm-256color", 60, 0x8C},
      {"tmux-256color", 35, 0x89},  {"linux", 13, 0x56},          {"linux", 20, 0x5D},
      {"rxvt-unicode", 13, 0x56},   {"rxvt-unicode", 20, 0x5D},
  };
  for (const Anchor& a : anchors) {
    ScopedTerminal terminal(a.term);
    ASSERT_TRUE(terminal.ok()) << a.term;
    std::string name = "KEY_F(" + std::to_string(a.n) + ")";
    EXPECT_EQ(DecodeName(name.c_str()), (std::vector<int>{0, a.code})) << a.term << " " << name;
  }
  for (const char* term : kTerminals) {
    ScopedTerminal terminal(term);
    ASSERT_TRUE(terminal.ok()) << term;
    for (int n = 13; n <= 63; ++n) {
      std::string seq = Sequence("kf" + std::to_string(n));
      if (seq.empty()) continue;
      bool pending = false;
      std::vector<int> raw = DecodeRaw(seq, pending);
      std::string name = "KEY_F(" + std::to_string(n) + ")";
      EXPECT_EQ(raw.size(), 2u) << term << " kf" << n;
      EXPECT_EQ(DecodeName(name.c_str()), raw) << term << " " << name;
    }
  }
}

// ncurses decodes each declared sequence itself and reports a key name;
// that name must give the same code. Returns the number of mismatches,
// each told on standard error.
int CheckNcursesNames(const char* term) {
  FILE* out = std::fopen("/dev/null", "w");
  FILE* in = std::fopen("/dev/null", "r");
  if (out == nullptr || in == nullptr || newterm(term, out, in) == nullptr) {
    std::fprintf(stderr, "%s: newterm failed\n", term);
    return 1;
  }
  keypad(stdscr, TRUE);  // builds ncurses' table of key sequences
  std::vector<CapCase> cases = CapCases();
  for (int n = 13; n <= 63; ++n) {
    std::string cap = "kf" + std::to_string(n);
    bool pending = false;
    cases.push_back({cap, DecodeRaw(Sequence(cap), pending), false});
  }
  int failures = 0;
  int decoded = 0;
  for (const CapCase& c : cases) {
    std::string seq = Sequence(c.cap);
    if (seq.empty()) continue;
    int code = key_defined(seq.c_str());
    if (code <= 0) continue;  // no key for ncurses (kbs is a character)
    ++decoded;
    const char* name = keyname(code);
    if (DecodeName(name) != c.codes) {
      std::fprintf(stderr, "%s: %s is %s to ncurses, which decodes otherwise\n", term,
                   c.cap.c_str(), name);
      ++failures;
    }
  }
  endwin();
  if (decoded < 20) {
    std::fprintf(stderr, "%s: ncurses knew only %d of the sequences\n", term, decoded);
    ++failures;
  }
  std::fflush(stderr);
  return failures;
}

// In a child process: a screen installs signal handlers that must not
// outlive the test.
TEST(KeyTerminfoTest, NamesThatNcursesGivesMatchTheSequences) {
  for (const char* term : kTerminals) {
    EXPECT_EXIT(std::_Exit(CheckNcursesNames(term) == 0 ? 0 : 1), testing::ExitedWithCode(0), "")
        << term;
  }
}

}  // namespace
}  // namespace arpk
