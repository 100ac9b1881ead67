// The screen frame: the fixed layout of the 80 x 25 screen (header on row 1,
// rules on rows 2 and 22, work area 3 to 21, hint row 23, prompt row 24,
// lock notice row 25) and the small operations that keep it: the text
// attribute from the screen flags, runs of one character, clearing the
// status rows and the work area, the prompt and the abort hint.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/screen_buffer.h"

namespace arpk {

struct ScreenFrame {
  explicit ScreenFrame(ScreenBuffer& screen) : screen(screen) {}

  ScreenBuffer& screen;  // the screen the frame stands on

  static constexpr uint8_t NormalAttr = 7;
  static constexpr int TitleRow = 1;
  static constexpr int TitleColumn = 10;

  uint8_t BaseAttr = 0;
  bool Highlight = true;
  bool Blink = false;
  bool Reverse = false;
  bool KeepHintRow = false;
  std::string PromptText;  // counted text of at most 80
  int16_t PromptColumn = 0;
};

void ApplyTextAttributes(ScreenFrame& f);
// `count` copies of `ch`, none for a negative count, at most 80.
std::string RepeatChar(uint8_t ch, int16_t count);
void ClearStatusRows(ScreenFrame& f);
void ShowPrompt(ScreenFrame& f);
void ShowAbortHint(ScreenFrame& f);
void ClearWorkArea(ScreenFrame& f);

}  // namespace arpk
