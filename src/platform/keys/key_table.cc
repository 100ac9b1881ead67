// The PC keyboard's codes for named keys and for characters typed with Alt
// or Ctrl; see key_table.h.
#include "platform/keys/key_table.h"

#include <iterator>

#include "platform/dos/cp437.h"

namespace arpk {
namespace {

constexpr PcCode Ch(uint8_t code) { return {PcCode::Kind::kChar, code}; }
constexpr PcCode Ex(uint8_t code) { return {PcCode::Kind::kExtended, code}; }
constexpr PcCode kNoCode{};

// The codes of one named key alone and with each modifier.
struct Row {
  PcCode plain, shift, ctrl, alt;
};

// In NamedKey order.
constexpr Row kNamedRows[] = {
    {Ex(0x48), Ex(0x48), Ex(0x8D), Ex(0x98)},  // Up
    {Ex(0x50), Ex(0x50), Ex(0x91), Ex(0xA0)},  // Down
    {Ex(0x4B), Ex(0x4B), Ex(0x73), Ex(0x9B)},  // Left
    {Ex(0x4D), Ex(0x4D), Ex(0x74), Ex(0x9D)},  // Right
    {Ex(0x47), Ex(0x47), Ex(0x77), Ex(0x97)},  // Home
    {Ex(0x4F), Ex(0x4F), Ex(0x75), Ex(0x9F)},  // End
    {Ex(0x49), Ex(0x49), Ex(0x84), Ex(0x99)},  // PgUp
    {Ex(0x51), Ex(0x51), Ex(0x76), Ex(0xA1)},  // PgDn
    {Ex(0x52), Ex(0x52), Ex(0x92), Ex(0xA2)},  // Ins
    {Ex(0x53), Ex(0x53), Ex(0x93), Ex(0xA3)},  // Del
    {Ex(0x3B), Ex(0x54), Ex(0x5E), Ex(0x68)},  // F1
    {Ex(0x3C), Ex(0x55), Ex(0x5F), Ex(0x69)},  // F2
    {Ex(0x3D), Ex(0x56), Ex(0x60), Ex(0x6A)},  // F3
    {Ex(0x3E), Ex(0x57), Ex(0x61), Ex(0x6B)},  // F4
    {Ex(0x3F), Ex(0x58), Ex(0x62), Ex(0x6C)},  // F5
    {Ex(0x40), Ex(0x59), Ex(0x63), Ex(0x6D)},  // F6
    {Ex(0x41), Ex(0x5A), Ex(0x64), Ex(0x6E)},  // F7
    {Ex(0x42), Ex(0x5B), Ex(0x65), Ex(0x6F)},  // F8
    {Ex(0x43), Ex(0x5C), Ex(0x66), Ex(0x70)},  // F9
    {Ex(0x44), Ex(0x5D), Ex(0x67), Ex(0x71)},  // F10
    {Ex(0x85), Ex(0x87), Ex(0x89), Ex(0x8B)},  // F11
    {Ex(0x86), Ex(0x88), Ex(0x8A), Ex(0x8C)},  // F12
    {Ch(9), Ex(0x0F), Ex(0x94), Ex(0xA5)},     // Tab
    {Ch(13), Ch(13), Ch(10), Ex(0xA6)},        // Enter
    {Ch(27), Ch(27), Ch(27), Ex(0x01)},        // Esc
    {Ch(8), Ch(8), Ch(127), Ex(0x0E)},         // Backspace
    {kNoCode, kNoCode, kNoCode, kNoCode},      // keypad centre
};
static_assert(std::size(kNamedRows) == static_cast<size_t>(NamedKey::kCenter) + 1);

// The scan codes that Alt with a character key gave (lower-case letters).
struct AltChar {
  char32_t ch;
  PcCode code;
};
constexpr AltChar kAltChars[] = {
    {U'q', Ex(0x10)}, {U'w', Ex(0x11)}, {U'e', Ex(0x12)},  {U'r', Ex(0x13)}, {U't', Ex(0x14)},
    {U'y', Ex(0x15)}, {U'u', Ex(0x16)}, {U'i', Ex(0x17)},  {U'o', Ex(0x18)}, {U'p', Ex(0x19)},
    {U'[', Ex(0x1A)}, {U']', Ex(0x1B)}, {U'a', Ex(0x1E)},  {U's', Ex(0x1F)}, {U'd', Ex(0x20)},
    {U'f', Ex(0x21)}, {U'g', Ex(0x22)}, {U'h', Ex(0x23)},  {U'j', Ex(0x24)}, {U'k', Ex(0x25)},
    {U'l', Ex(0x26)}, {U';', Ex(0x27)}, {U'\'', Ex(0x28)}, {U'`', Ex(0x29)}, {U'\\', Ex(0x2B)},
    {U'z', Ex(0x2C)}, {U'x', Ex(0x2D)}, {U'c', Ex(0x2E)},  {U'v', Ex(0x2F)}, {U'b', Ex(0x30)},
    {U'n', Ex(0x31)}, {U'm', Ex(0x32)}, {U',', Ex(0x33)},  {U'.', Ex(0x34)}, {U'/', Ex(0x35)},
    {U'1', Ex(0x78)}, {U'2', Ex(0x79)}, {U'3', Ex(0x7A)},  {U'4', Ex(0x7B)}, {U'5', Ex(0x7C)},
    {U'6', Ex(0x7D)}, {U'7', Ex(0x7E)}, {U'8', Ex(0x7F)},  {U'9', Ex(0x80)}, {U'0', Ex(0x81)},
    {U'-', Ex(0x82)}, {U'=', Ex(0x83)}, {U' ', Ch(' ')},
};

// The character codes that Ctrl with a punctuation or digit key gave.
constexpr AltChar kCtrlChars[] = {
    {U'@', Ex(0x03)}, {U'2', Ex(0x03)}, {U' ', Ch(' ')}, {U'[', Ch(27)}, {U'\\', Ch(28)},
    {U']', Ch(29)},   {U'^', Ch(30)},   {U'6', Ch(30)},  {U'_', Ch(31)}, {U'-', Ch(31)},
};

template <size_t N>
PcCode Find(const AltChar (&table)[N], char32_t ch) {
  for (const AltChar& entry : table) {
    if (entry.ch == ch) return entry.code;
  }
  return kNoCode;
}

bool IsUpper(char32_t ch) { return ch >= U'A' && ch <= U'Z'; }
bool IsLower(char32_t ch) { return ch >= U'a' && ch <= U'z'; }

PcCode NamedCode(NamedKey key, KeyMods mods) {
  const Row& row = kNamedRows[static_cast<size_t>(key)];
  if (mods.alt) return row.alt;
  if (mods.ctrl) return row.ctrl;
  if (mods.shift) return row.shift;
  return row.plain;
}

}  // namespace

PcCode PcCodeFor(const KeyPress& press) {
  KeyMods mods = press.mods;
  if (press.named) return NamedCode(press.key, mods);
  char32_t ch = press.ch;
  switch (ch) {
    case 0:  // Ctrl+@, which the PC gave as extended code 3
      return Ex(0x03);
    case 8:
    case 127:
      return NamedCode(NamedKey::kBackspace, mods);
    case 9:
      return NamedCode(NamedKey::kTab, mods);
    case 10:  // line feed: Ctrl+Enter
      mods.ctrl = true;
      return NamedCode(NamedKey::kEnter, mods);
    case 13:
      return NamedCode(NamedKey::kEnter, mods);
    case 27:
      return NamedCode(NamedKey::kEscape, mods);
    default:
      break;
  }
  if (mods.alt) {
    if (ch >= 1 && ch <= 26) ch += U'a' - 1;  // Ctrl+Alt+letter counts as Alt+letter
    if (IsUpper(ch)) ch += U'a' - U'A';
    return Find(kAltChars, ch);
  }
  if (mods.ctrl) {
    if (IsLower(ch) || IsUpper(ch)) return Ch(static_cast<uint8_t>(ch & 0x1F));
    if (ch < 32) return Ch(static_cast<uint8_t>(ch));
    return Find(kCtrlChars, ch);
  }
  if (mods.shift && IsLower(ch)) ch -= U'a' - U'A';
  std::optional<uint8_t> code = UnicodeToCp437(ch);
  if (!code) return {PcCode::Kind::kRefused, 0};
  return Ch(*code);
}

KeyPress AltPrefixed(char32_t ch) {
  if (ch == U'\t') return KeyPress::Named(NamedKey::kTab, {.shift = true});
  return KeyPress::Char(ch, {.alt = true});
}

}  // namespace arpk
