// ncurses key names as key presses; see key_names.h.
#include "platform/terminal/key_names.h"

#include <curses.h>

#include <charconv>
#include <string>
#include <string_view>

#include "platform/keys/key_sequence.h"

namespace arpk {
namespace {

constexpr KeyMods kShift{.shift = true};

struct NameEntry {
  std::string_view name;
  KeyPress press;
};

// The fixed key names of ncurses. The keypad's corner and middle keys
// (KEY_A1 ...) are the keys of the keypad in application mode: digits.
constexpr NameEntry kNames[] = {
    {"KEY_UP", KeyPress::Named(NamedKey::kUp)},
    {"KEY_DOWN", KeyPress::Named(NamedKey::kDown)},
    {"KEY_LEFT", KeyPress::Named(NamedKey::kLeft)},
    {"KEY_RIGHT", KeyPress::Named(NamedKey::kRight)},
    {"KEY_HOME", KeyPress::Named(NamedKey::kHome)},
    {"KEY_END", KeyPress::Named(NamedKey::kEnd)},
    {"KEY_PPAGE", KeyPress::Named(NamedKey::kPageUp)},
    {"KEY_NPAGE", KeyPress::Named(NamedKey::kPageDown)},
    {"KEY_IC", KeyPress::Named(NamedKey::kInsert)},
    {"KEY_DC", KeyPress::Named(NamedKey::kDelete)},
    {"KEY_BTAB", KeyPress::Named(NamedKey::kTab, kShift)},
    {"KEY_ENTER", KeyPress::Named(NamedKey::kEnter)},
    {"KEY_BACKSPACE", KeyPress::Named(NamedKey::kBackspace)},
    // VT220 Find and Select sit where Home and End are (\E[1~, \E[4~).
    {"KEY_FIND", KeyPress::Named(NamedKey::kHome)},
    {"KEY_SELECT", KeyPress::Named(NamedKey::kEnd)},
    {"KEY_SFIND", KeyPress::Named(NamedKey::kHome, kShift)},
    {"KEY_SSELECT", KeyPress::Named(NamedKey::kEnd, kShift)},
    // rxvt declares Ctrl+End as "clear to end of line".
    {"KEY_EOL", KeyPress::Named(NamedKey::kEnd, {.ctrl = true})},
    {"KEY_SR", KeyPress::Named(NamedKey::kUp, kShift)},
    {"KEY_SF", KeyPress::Named(NamedKey::kDown, kShift)},
    {"KEY_SLEFT", KeyPress::Named(NamedKey::kLeft, kShift)},
    {"KEY_SRIGHT", KeyPress::Named(NamedKey::kRight, kShift)},
    {"KEY_SHOME", KeyPress::Named(NamedKey::kHome, kShift)},
    {"KEY_SEND", KeyPress::Named(NamedKey::kEnd, kShift)},
    {"KEY_SPREVIOUS", KeyPress::Named(NamedKey::kPageUp, kShift)},
    {"KEY_SNEXT", KeyPress::Named(NamedKey::kPageDown, kShift)},
    {"KEY_SIC", KeyPress::Named(NamedKey::kInsert, kShift)},
    {"KEY_SDC", KeyPress::Named(NamedKey::kDelete, kShift)},
    {"KEY_BEG", KeyPress::Named(NamedKey::kCenter)},
    {"KEY_A1", KeyPress::Char(U'7')},
    {"KEY_A3", KeyPress::Char(U'9')},
    {"KEY_B2", KeyPress::Char(U'5')},
    {"KEY_C1", KeyPress::Char(U'1')},
    {"KEY_C3", KeyPress::Char(U'3')},
    // Extended names of the keypad keys.
    {"ka2", KeyPress::Char(U'8')},
    {"kb1", KeyPress::Char(U'4')},
    {"kb3", KeyPress::Char(U'6')},
    {"kc2", KeyPress::Char(U'2')},
    {"kpZRO", KeyPress::Char(U'0')},
    {"kpDOT", KeyPress::Char(U'.')},
    {"kpCMA", KeyPress::Char(U',')},
    {"kpADD", KeyPress::Char(U'+')},
    {"kpSUB", KeyPress::Char(U'-')},
    {"kpMUL", KeyPress::Char(U'*')},
    {"kpDIV", KeyPress::Char(U'/')},
    {"kp5", KeyPress::Named(NamedKey::kCenter)},
};

// Extended names of modified keys: "k" + key + the xterm modifier
// parameter (kLFT5 is Ctrl+Left); without a digit the key is shifted (kUP).
struct ModifiedKey {
  std::string_view stem;
  NamedKey key;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {"kUP", NamedKey::kUp},     {"kDN", NamedKey::kDown},    {"kLFT", NamedKey::kLeft},
    {"kRIT", NamedKey::kRight}, {"kHOM", NamedKey::kHome},   {"kEND", NamedKey::kEnd},
    {"kFND", NamedKey::kHome},  {"kPRV", NamedKey::kPageUp}, {"kNXT", NamedKey::kPageDown},
    {"kIC", NamedKey::kInsert}, {"kDC", NamedKey::kDelete},
};

std::optional<KeyPress> ModifiedKeyPress(std::string_view name) {
  for (const ModifiedKey& m : kModifiedKeys) {
    if (!name.starts_with(m.stem)) continue;
    std::string_view rest = name.substr(m.stem.size());
    if (rest.empty()) return KeyPress::Named(m.key, kShift);
    if (rest.size() != 1 || rest[0] < '2' || rest[0] > '8') continue;
    int bits = rest[0] - '1';
    return KeyPress::Named(
        m.key, {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0});
  }
  return std::nullopt;
}

// KEY_F(n) past F12 in xterm's layout: twelve keys each with Shift, Ctrl,
// Ctrl+Shift, Alt, Alt+Shift.
KeyPress XtermFunctionKey(int n) {
  constexpr KeyMods kGroups[] = {{},
                                 kShift,
                                 {.ctrl = true},
                                 {.shift = true, .ctrl = true},
                                 {.alt = true},
                                 {.shift = true, .alt = true}};
  return KeyPress::Named(FunctionKey((n - 1) % 12 + 1), kGroups[(n - 1) / 12]);
}

// The key that the current terminal's kf<n> sequence stands for, if a
// terminal description is loaded and the sequence is one the parser knows.
std::optional<KeyPress> TerminfoFunctionKey(int n) {
  std::string cap = "kf" + std::to_string(n);
  const char* seq = tigetstr(cap.c_str());
  if (seq == nullptr || seq == reinterpret_cast<const char*>(-1)) return std::nullopt;
  std::u32string chars;
  for (const char* p = seq; *p != '\0'; ++p) chars.push_back(static_cast<unsigned char>(*p));
  SequenceParse parse = ParseEscapeSequence(chars);
  if (parse.status != SequenceParse::Status::kKnown) return std::nullopt;
  return parse.key;
}

std::optional<KeyPress> FunctionKeyPress(std::string_view name) {
  constexpr std::string_view kPrefix = "KEY_F(";
  if (!name.starts_with(kPrefix) || !name.ends_with(")")) return std::nullopt;
  std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 1);
  int n = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (n >= 1 && n <= 12) return KeyPress::Named(FunctionKey(n));
  if (n < 13 || n > 72) return std::nullopt;
  if (std::optional<KeyPress> press = TerminfoFunctionKey(n)) return press;
  return XtermFunctionKey(n);
}

}  // namespace

std::optional<KeyPress> KeyPressForName(std::string_view name) {
  for (const NameEntry& entry : kNames) {
    if (entry.name == name) return entry.press;
  }
  if (std::optional<KeyPress> press = FunctionKeyPress(name)) return press;
  return ModifiedKeyPress(name);
}

}  // namespace arpk
