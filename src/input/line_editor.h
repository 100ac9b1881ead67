// The line editor: one line of text in a fixed field of the screen, with
// overwrite and insert mode, a fixed set of editing keys, one-shot options
// that every edit puts back to their defaults, and the exit keys the caller
// chooses.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "input/key_reader.h"
#include "platform/console/console.h"

namespace arpk {

using CodeSet = std::bitset<256>;

// Codes 32 to 254.
CodeSet DefaultAllowedChars();

struct LineEditor {
  LineEditor(Console& console, KeyPair& keys) : console(console), keys(keys) {}

  // What the editor works with, constant after construction: the console it
  // reads keys from and draws on, and the key pair it reads into.
  Console& console;
  KeyPair& keys;

  bool UpcaseInput = false;
  bool LowcaseInput = false;
  bool ClearAtStart = false;
  bool StayWhenFull = true;
  uint8_t FieldFillChar = '_';  // 'I' switches every display of the field off
  bool CustomAllowedChars = false;
  CodeSet AllowedChars;
  CodeSet ExitKeys;
};

// State of one running edit.
struct EditState {
  std::string& text;
  int16_t field_length;
  int16_t cursor = 0;
  bool insert = false;
};

void EditField(LineEditor& e, std::string& text, int16_t column, int16_t row, int16_t length);
void HandleCharKey(LineEditor& e, EditState& edit);
void HandleControlKey(LineEditor& e, EditState& edit);
uint8_t LowerCaseLetter(uint8_t ch);
std::string TrimTrailingBlanks(const std::string& text);
// The bell, told by the screen.
void Beep(ScreenBuffer& screen);

}  // namespace arpk
