// Placeholder until the ncurses backend lands.
#include "platform/terminal_console.h"

namespace arpk {

std::unique_ptr<TerminalConsole> TerminalConsole::Open(std::string& error) {
  error = "the terminal console is not built yet";
  return nullptr;
}

TerminalConsole::~TerminalConsole() = default;

}  // namespace arpk
