// Runs a program body to its end: catches the ProgramEnd that every way out
// throws, puts its screen report at the cursor, shows the last screen,
// restores the terminal and writes its error text to standard error.
// Returns the exit code: a last screen that cannot be written turns a
// normal end into run-time error 160.
#pragma once

#include <functional>

#include "platform/console/console.h"

namespace arpk {

int RunToEnd(Console& console, const std::function<void()>& body);

}  // namespace arpk
