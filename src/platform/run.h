// Runs a program body to its end: catches the ProgramEnd that every way out
// throws, puts its screen report at the cursor, restores the terminal and
// writes its error text to standard error. Returns the exit code.
#pragma once

#include <functional>

#include "platform/console.h"

namespace arpk {

int RunToEnd(Console& console, const std::function<void()>& body);

}  // namespace arpk
