// The line editor: one line of text in a fixed field of the screen. Every
// pass redraws the field (text, then fill characters), places the cursor,
// reads one key pair and hands its halves to HandleCharKey and
// HandleControlKey; a control key in ExitKeys ends the edit. Refusals are
// told by the bell alone. At the end the fill is blanked, the text loses its
// trailing blanks and the one-shot options go back to their defaults.
#include "input/line_editor.h"

#include "screen/screen_frame.h"

namespace arpk {
namespace {

constexpr size_t kTextMax = 255;      // the editor's counted text
constexpr size_t kResultMax = 80;     // what TrimTrailingBlanks keeps
constexpr uint8_t kDisplayOff = 'I';  // FieldFillChar that switches display off
constexpr uint8_t kBell = 0x07;

// Control keys with an editing action.
constexpr uint8_t kIns = 0x52;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kCtrlLeft = 0x73;
constexpr uint8_t kAltDot = 0x34;  // also Alt+F11
constexpr uint8_t kShiftTab = 0x0F;
constexpr uint8_t kCtrlRight = 0x74;
constexpr uint8_t kCode36 = 0x36;  // also Ctrl+F12
constexpr uint8_t kDel = 0x53;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kCtrlEnter = 0x0A;
constexpr uint8_t kCode39 = 0x39;
constexpr uint8_t kAltC = 0x2E;  // also extended 38h
constexpr uint8_t kKeypadAltEnter = 0xA6;

int16_t Length(const std::string& text) { return static_cast<int16_t>(text.size()); }

void DrawField(LineEditor& e, const std::string& text, int16_t column, int16_t row,
               int16_t length) {
  ScreenBuffer& screen = e.console.screen();
  screen.GotoXY(column, row);
  if (e.FieldFillChar == kDisplayOff) return;
  screen.Write(text);
  screen.Write(RepeatChar(e.FieldFillChar, static_cast<int16_t>(length - Length(text))));
}

void BlankFill(LineEditor& e, const std::string& text, int16_t column, int16_t row,
               int16_t length) {
  if (e.FieldFillChar == kDisplayOff || Length(text) >= length) return;
  ScreenBuffer& screen = e.console.screen();
  screen.GotoXY(column + Length(text), row);
  screen.Write(RepeatChar(' ', static_cast<int16_t>(length - Length(text))));
}

void ResetOptions(LineEditor& e) {
  e.ClearAtStart = false;
  e.UpcaseInput = false;
  e.LowcaseInput = false;
  e.StayWhenFull = true;
  e.FieldFillChar = '_';
}

}  // namespace

CodeSet DefaultAllowedChars() {
  CodeSet set;
  for (int c = 32; c <= 254; ++c) set.set(c);
  return set;
}

uint8_t LowerCaseLetter(uint8_t ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<uint8_t>(ch + 0x20) : ch;
}

std::string TrimTrailingBlanks(const std::string& text) {
  std::string out = text.substr(0, kResultMax);
  size_t end = out.find_last_not_of(' ');
  out.erase(end == std::string::npos ? 0 : end + 1);
  return out;
}

void Beep(ScreenBuffer& screen) { screen.WriteChar(kBell); }

void EditField(LineEditor& e, std::string& text, int16_t column, int16_t row, int16_t length) {
  KeyPair& k = e.keys;
  if (text.size() > kTextMax) text.resize(kTextMax);
  if (e.ClearAtStart) text.clear();
  EditState edit{text, length};
  for (;;) {
    DrawField(e, text, column, row, length);
    e.console.screen().GotoXY(column + edit.cursor, row);
    // A full field ends the edit as Enter would, when Enter can end it. When
    // it cannot, the edit reads keys as a field that stays when full does;
    // ending it there would report a key that is no exit key, and going on
    // without reading would ring the bell for ever.
    if (edit.cursor == length && !e.StayWhenFull && e.ExitKeys.test(EnterCode)) {
      k.ControlKey = EnterCode;
      k.CharKey = 0;
    } else {
      ReadKeyPair(e.console, k.CharKey, k.ControlKey);
    }
    if (k.CharKey != 0) HandleCharKey(e, edit);
    if (k.ControlKey != 0) HandleControlKey(e, edit);
    if (e.ExitKeys.test(k.ControlKey)) break;
  }
  BlankFill(e, text, column, row, length);
  text = TrimTrailingBlanks(text);
  ResetOptions(e);
}

void HandleCharKey(LineEditor& e, EditState& edit) {
  uint8_t& ch = e.keys.CharKey;
  if (e.UpcaseInput && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 0x20);
  if (e.LowcaseInput) ch = LowerCaseLetter(ch);
  if (!e.CustomAllowedChars) e.AllowedChars = DefaultAllowedChars();
  if (!e.AllowedChars.test(ch)) ch = 0;
  if (ch < 32 || ch > 254) {
    Beep(e.console.screen());
    return;
  }
  std::string& text = edit.text;
  if (edit.insert) {
    if (Length(text) < edit.field_length && edit.cursor < edit.field_length) {
      text.insert(text.begin() + edit.cursor, static_cast<char>(ch));
      ++edit.cursor;
    } else {
      Beep(e.console.screen());
    }
    return;
  }
  if (edit.cursor < edit.field_length) {
    if (edit.cursor < Length(text)) {
      text[edit.cursor] = static_cast<char>(ch);
    } else {
      text.push_back(static_cast<char>(ch));
    }
    ++edit.cursor;
  } else {
    Beep(e.console.screen());
  }
}

void HandleControlKey(LineEditor& e, EditState& edit) {
  uint8_t& key = e.keys.ControlKey;
  std::string& text = edit.text;
  int16_t& cursor = edit.cursor;
  if (key == kIns) {
    edit.insert = true;  // not a toggle
    return;
  }
  bool has_action = true;
  if (key == kLeft) {
    if (cursor > 0) {
      --cursor;
    } else {
      Beep(e.console.screen());
    }
  } else if (key == kBackspace) {
    // Takes the character under the cursor, then steps back.
    if (cursor > 0) {
      if (cursor < Length(text)) text.erase(cursor, 1);
      --cursor;
    }
  } else if (key == kRight) {
    if (Length(text) > cursor) {
      ++cursor;
    } else {
      Beep(e.console.screen());
    }
  } else if (key == kCtrlLeft || key == kAltDot || key == kShiftTab) {
    cursor = 0;
  } else if (key == kCtrlRight || key == kCode36) {
    cursor = Length(text);
  } else if (key == kDel) {
    if (Length(text) > cursor) text.erase(cursor, 1);
  } else if (key == kTab || key == kCtrlEnter) {
    if (cursor < Length(text) && edit.field_length > 0) text.erase(cursor, edit.field_length);
    key = EnterCode;
  } else if (key == kCode39 || key == kAltC || key == kKeypadAltEnter) {
    text.clear();
    cursor = 0;
    key = EnterCode;
  } else {
    has_action = false;
  }
  if (has_action) {
    edit.insert = false;
  } else if (!e.ExitKeys.test(key)) {
    Beep(e.console.screen());
  }
}

}  // namespace arpk
