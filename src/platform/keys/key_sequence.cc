// Parser of terminal key sequences; see key_sequence.h. A sequence is an
// introducer (Esc [ or Esc O), parameter characters (digits, ';' and ':'),
// then one final character that names the key; tables give the key for
// each final character and for each number of the Esc [ n ~ form.
#include "platform/keys/key_sequence.h"

#include <array>
#include <optional>

namespace arpk {
namespace {

using Status = SequenceParse::Status;

constexpr char32_t kEsc = 0x1B;

SequenceParse Incomplete() { return {Status::kIncomplete, {}}; }
SequenceParse Unknown() { return {Status::kUnknown, {}}; }
SequenceParse Broken() { return {Status::kBroken, {}}; }
SequenceParse Known(KeyPress key) { return {Status::kKnown, key}; }

bool IsParameter(char32_t c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(char32_t c) { return c >= 0x20 && c <= 0x2F; }
// rxvt ends Shift+key sequences with '$', which is an intermediate
// character for everything else; as input it only ever ends a key.
bool IsFinal(char32_t c, bool csi) { return (c >= 0x40 && c <= 0x7E) || (csi && c == U'$'); }

// The numeric parameters, with the first part of each ':' group; an empty
// parameter is 0.
struct Params {
  std::array<int, 4> value{};
  size_t count = 0;
  int operator[](size_t i) const { return i < count ? value[i] : 0; }
};

std::optional<Params> ParseParams(std::u32string_view text) {
  Params params;
  if (text.empty()) return params;
  if (!(text[0] >= U'0' && text[0] <= U';')) return std::nullopt;  // private marker: a report
  int current = 0;
  bool in_subparam = false;
  auto finish = [&] {
    if (params.count < params.value.size()) params.value[params.count] = current;
    ++params.count;
    current = 0;
    in_subparam = false;
  };
  for (char32_t c : text) {
    if (c == U';') {
      finish();
    } else if (c == U':') {
      in_subparam = true;
    } else if (c >= U'0' && c <= U'9') {
      if (in_subparam) continue;
      current = current * 10 + static_cast<int>(c - U'0');
      if (current > 0x10FFFF) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  finish();
  return params;
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
// Super and Hyper make a key the PC never had; lock states are ignored.
std::optional<KeyMods> ModsFromParam(int param) {
  if (param <= 1) return KeyMods{};
  int bits = param - 1;
  if (bits > 0xFF || (bits & 0x30) != 0) return std::nullopt;
  return KeyMods{.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 0x0A) != 0};
}

KeyMods Merge(KeyMods a, KeyMods b) {
  return {.shift = a.shift || b.shift, .ctrl = a.ctrl || b.ctrl, .alt = a.alt || b.alt};
}

// Esc [ n ~. VT220 numbering: the keys past F12 are what the Linux console
// and rxvt send for Shift+F3 to Shift+F10.
struct TildeKey {
  int number;
  NamedKey key;
  bool shift;
};
constexpr TildeKey kTildeKeys[] = {
    {1, NamedKey::kHome, false}, {2, NamedKey::kInsert, false}, {3, NamedKey::kDelete, false},
    {4, NamedKey::kEnd, false},  {5, NamedKey::kPageUp, false}, {6, NamedKey::kPageDown, false},
    {7, NamedKey::kHome, false}, {8, NamedKey::kEnd, false},    {11, NamedKey::kF1, false},
    {12, NamedKey::kF2, false},  {13, NamedKey::kF3, false},    {14, NamedKey::kF4, false},
    {15, NamedKey::kF5, false},  {17, NamedKey::kF6, false},    {18, NamedKey::kF7, false},
    {19, NamedKey::kF8, false},  {20, NamedKey::kF9, false},    {21, NamedKey::kF10, false},
    {23, NamedKey::kF11, false}, {24, NamedKey::kF12, false},   {25, NamedKey::kF3, true},
    {26, NamedKey::kF4, true},   {28, NamedKey::kF5, true},     {29, NamedKey::kF6, true},
    {31, NamedKey::kF7, true},   {32, NamedKey::kF8, true},     {33, NamedKey::kF9, true},
    {34, NamedKey::kF10, true},
};

// Final letters of CSI and SS3. Lower-case a to d are rxvt's arrows: with
// Shift after CSI, with Ctrl after SS3.
struct LetterKey {
  char32_t final;
  NamedKey key;
};
constexpr LetterKey kLetterKeys[] = {
    {U'A', NamedKey::kUp},   {U'B', NamedKey::kDown},   {U'C', NamedKey::kRight},
    {U'D', NamedKey::kLeft}, {U'H', NamedKey::kHome},   {U'F', NamedKey::kEnd},
    {U'P', NamedKey::kF1},   {U'Q', NamedKey::kF2},     {U'R', NamedKey::kF3},
    {U'S', NamedKey::kF4},   {U'E', NamedKey::kCenter}, {U'G', NamedKey::kCenter},
    {U'a', NamedKey::kUp},   {U'b', NamedKey::kDown},   {U'c', NamedKey::kRight},
    {U'd', NamedKey::kLeft},
};

// SS3 finals of the keypad in application mode: the characters of its keys.
// j to y stand for * + , - . / and 0 to 9, which follow each other in the
// same order.
std::optional<char32_t> KeypadChar(char32_t final) {
  if (final >= U'j' && final <= U'y') return U'*' + (final - U'j');
  if (final == U'X') return U'=';
  return std::nullopt;
}

// A character with the modifiers of the code;modifiers forms. Codes in the
// private-use area are keys of some terminal's own (keypad, media): unknown.
SequenceParse CharWithMods(int code, int mods_param) {
  if (code <= 0 || (code >= 0xE000 && code <= 0xF8FF) || code > 0x10FFFF) return Unknown();
  std::optional<KeyMods> mods = ModsFromParam(mods_param);
  if (!mods) return Unknown();
  return Known(KeyPress::Char(static_cast<char32_t>(code), *mods));
}

SequenceParse DecodeFinal(const Params& params, char32_t final, bool csi) {
  if (csi && (final == U'~' || final == U'^' || final == U'$' || final == U'@')) {
    if (final == U'~' && params[0] == 27 && params.count >= 3) {
      return CharWithMods(params[2], params[1]);  // modifyOtherKeys
    }
    for (const TildeKey& t : kTildeKeys) {
      if (t.number != params[0]) continue;
      KeyMods mods{.shift = t.shift};
      if (final == U'~') {
        std::optional<KeyMods> given = ModsFromParam(params[1]);
        if (!given) return Unknown();
        mods = Merge(mods, *given);
      } else {  // rxvt: '^' Ctrl, '$' Shift, '@' Ctrl+Shift
        mods = Merge(mods, {.shift = final != U'^', .ctrl = final != U'$'});
      }
      return Known(KeyPress::Named(t.key, mods));
    }
    return Unknown();
  }
  if (csi && final == U'u') return CharWithMods(params[0], params[1]);

  // Letter finals: the modifier is the second parameter (Esc [ 1 ; 5 D) or
  // the only one (Esc O 5 P, as some terminals send it).
  std::optional<KeyMods> mods = ModsFromParam(params.count >= 2 ? params[1] : params[0]);
  if (!mods) return Unknown();
  if (csi && final == U'Z')
    return Known(KeyPress::Named(NamedKey::kTab, Merge(*mods, {.shift = true})));
  if (!csi && final == U'M') return Known(KeyPress::Named(NamedKey::kEnter, *mods));
  if (!csi) {
    if (std::optional<char32_t> ch = KeypadChar(final)) return Known(KeyPress::Char(*ch, *mods));
  }
  for (const LetterKey& l : kLetterKeys) {
    if (l.final != final) continue;
    if (final >= U'a') {
      *mods = Merge(*mods, {.shift = csi, .ctrl = !csi});
    }
    return Known(KeyPress::Named(l.key, *mods));
  }
  return Unknown();
}

// `body` is what follows Esc [ (csi) or Esc O.
SequenceParse ParseBody(std::u32string_view body, bool csi) {
  if (body.empty()) return Incomplete();
  if (csi && body[0] == U'[') {  // Linux console: Esc [ [ A to Esc [ [ E are F1 to F5
    if (body.size() < 2) return Incomplete();
    if (body[1] >= U'A' && body[1] <= U'E') {
      return Known(KeyPress::Named(FunctionKey(static_cast<int>(body[1] - U'A') + 1)));
    }
    return Unknown();
  }
  if (csi && body[0] == U'M') {  // a mouse report: three more characters
    return body.size() < 4 ? Incomplete() : Unknown();
  }
  size_t i = 0;
  while (i < body.size() && IsParameter(body[i])) ++i;
  size_t params_end = i;
  while (csi && i < body.size() && IsIntermediate(body[i]) && body[i] != U'$') ++i;
  if (i == body.size()) return Incomplete();
  if (!IsFinal(body[i], csi)) return Broken();
  if (i + 1 != body.size()) return Unknown();
  if (i != params_end) return Unknown();  // intermediates: no key uses them
  std::optional<Params> params = ParseParams(body.substr(0, params_end));
  if (!params) return Unknown();
  return DecodeFinal(*params, body[i], csi);
}

}  // namespace

SequenceParse ParseEscapeSequence(std::u32string_view seq) {
  if (seq.size() < 2) return Incomplete();
  if (seq[1] == U'[') return ParseBody(seq.substr(2), true);
  if (seq[1] == U'O') return ParseBody(seq.substr(2), false);
  if (seq[1] == kEsc) return Broken();
  if (seq.size() > 2) return Unknown();
  return Known(AltPrefixed(seq[1]));
}

}  // namespace arpk
