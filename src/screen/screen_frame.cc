// The screen frame's operations: the text attribute from BaseAttr and the
// screen flags, runs of one character, and the clearing and writing of the
// status rows (23 hint, 24 prompt) and of the work area (rows 3 to 21).
// They reach the screen only through the console's cursor, write, clear to
// end of row and colour operations.
#include "screen/screen_frame.h"

#include <algorithm>

namespace arpk {
namespace {

constexpr int kHintRow = 23;
constexpr int kPromptRow = 24;
constexpr int kWorkAreaFirstRow = 3;
constexpr int kWorkAreaLastRow = 21;
constexpr size_t kCountedTextMax = 80;
constexpr int16_t kLastPromptColumn = 76;
constexpr const char* kAbortHint = "ESC:Abort";

void ClearRow(ScreenBuffer& screen, int row) {
  screen.GotoXY(1, row);
  screen.ClrEol();
}

}  // namespace

void ApplyTextAttributes(ScreenFrame& f) {
  ScreenBuffer& screen = f.screen;
  screen.TextBackground(0);
  uint8_t attr = f.BaseAttr;  // uint8_t arithmetic: modulo 256
  if (f.Highlight) attr = static_cast<uint8_t>(attr + 8);
  if (f.Blink) attr = static_cast<uint8_t>(attr + 128);
  if (f.Reverse) {
    // Black on the base colour; the black foreground also ends blinking.
    screen.TextColor(0);
    screen.TextBackground(f.BaseAttr);
  } else {
    // 16 or more: colour attr mod 16, blinking.
    screen.TextColor(attr);
  }
}

std::string RepeatChar(uint8_t ch, int16_t count) {
  int n = std::clamp<int>(count, 0, kCountedTextMax);
  return std::string(static_cast<size_t>(n), static_cast<char>(ch));
}

void ClearStatusRows(ScreenFrame& f) {
  if (!f.KeepHintRow) ClearRow(f.screen, kHintRow);
  ClearRow(f.screen, kPromptRow);
}

void ShowPrompt(ScreenFrame& f) {
  ClearStatusRows(f);
  // PromptText is a counted text of 80: a longer text keeps its first 80.
  std::string_view text(f.PromptText);
  text = text.substr(0, kCountedTextMax);
  f.screen.GotoXY(1, kPromptRow);
  f.screen.Write(text);
  f.PromptColumn = std::min<int16_t>(static_cast<int16_t>(text.size() + 2), kLastPromptColumn);
}

void ShowAbortHint(ScreenFrame& f) {
  ClearStatusRows(f);
  f.screen.GotoXY(1, kHintRow);
  f.screen.Write(kAbortHint);
}

void ClearWorkArea(ScreenFrame& f) {
  ScreenBuffer& screen = f.screen;
  for (int row = kWorkAreaFirstRow; row <= kWorkAreaLastRow; ++row) ClearRow(screen, row);
}

}  // namespace arpk
