// e2e_keycodes: shows the PC key codes that the terminal console reads, one
// key press a row ("#3 [00 4B]" for the third key, Left; the bracket
// closes the row, so a reader sees when the row is whole), so that an
// end-to-end test can check a terminal's keys through the real decoder.
// Rows 2 to 25 are used in turn; "q" ends the program. Standard error tells
// at the end what a terminal of 24 rows could not show.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console/run.h"
#include "platform/dos/program_end.h"
#include "platform/host/signals.h"
#include "platform/terminal/terminal_console.h"

namespace {

std::string Hex(uint8_t code) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", code);
  return text;
}

void ShowKeys(arpk::Console& console) {
  arpk::ScreenBuffer& s = console.screen();
  console.TextMode();
  s.Write("e2e_keycodes: press keys, q ends");
  for (int n = 1;; ++n) {
    uint8_t code = console.ReadKey();
    if (code == 'q') break;
    std::string line = "#" + std::to_string(n) + " [" + Hex(code);
    if (code == 0) line += " " + Hex(console.ReadKey());
    line += "]";
    int row = 2 + (n - 1) % 24;
    s.GotoXY(1, row);
    s.Write(line);
    s.ClrEol();
    console.Present();
  }
  arpk::EndProgram(arpk::kExitNormal);
}

}  // namespace

int main() {
  arpk::InstallSignalHandlers();
  auto opened = arpk::TerminalConsole::Open();
  if (!opened.ok()) {
    std::fprintf(stderr, "%s\n", opened.status().message().c_str());
    return arpk::kExitTooSmall;
  }
  arpk::TerminalConsole& console = **opened;
  int exit_code = arpk::RunToEnd(console, [&] { ShowKeys(console); });
  std::fputs(console.NotShown().c_str(), stderr);
  return exit_code;
}
