// The capabilities the screen needs of a terminal type, and the ones that
// leave it; see
// terminal_capabilities.h. Kept apart from the console: <term.h> defines
// every capability's name as a macro.
#include "platform/terminal/terminal_capabilities.h"

#include <curses.h>
#include <term.h>

namespace arpk {
namespace {

bool HasString(const char* capability) {
  const char* value = tigetstr(capability);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

std::string* leaving = nullptr;  // where AppendLeaving puts what tputs gives it

int AppendLeaving(int ch) {
  *leaving += static_cast<char>(ch);
  return ch;
}

}  // namespace

std::string LeavingBytes() {
  std::string bytes;
  leaving = &bytes;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    if (HasString(name)) tputs(tigetstr(name), 1, AppendLeaving);
  }
  leaving = nullptr;
  return bytes;
}

std::string MissingCapabilities(int fd) {
  int status = 0;
  if (setupterm(nullptr, fd, &status) != OK) return {};
  std::string lacking;
  auto lack = [&](const char* what) {
    lacking += lacking.empty() ? "it " : " and ";
    lacking += what;
  };
  if (!HasString("cup")) lack("cannot place the cursor (no cup)");
  // Without clear, curses clears from the top left with ed.
  if (!HasString("clear") && !HasString("ed")) lack("cannot clear the screen (no clear)");
  del_curterm(cur_term);
  return lacking;
}

}  // namespace arpk
