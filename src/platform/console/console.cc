// Console operations common to every backend; see console.h.
#include "platform/console/console.h"

namespace arpk {

void Console::TextMode() {
  screen_.SetAttribute(0x07);
  screen_.ClrScr();
}

std::string Console::ReadLine() {
  std::string line;
  for (;;) {
    uint8_t c = ReadKey();
    if (c == 0) {
      ReadKey();  // the extended code: no part of a line
      continue;
    }
    if (c == 13) break;
    if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        screen_.Write("\b \b");
      }
      continue;
    }
    if (c < 32) continue;
    line.push_back(static_cast<char>(c));
    screen_.WriteChar(c);
  }
  screen_.WriteLineEnd();
  return line;
}

}  // namespace arpk
