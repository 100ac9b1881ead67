// What the terminal is given back when the program dies of a fault
// (SIGSEGV, SIGABRT, ...), where no destructor runs: the modes it had
// before the program took it and the bytes that leave the program's screen
// (keypad off, cursor shown, the user's screen back). Whoever takes the
// terminal arms this and disarms it once it has given the terminal back in
// the ordinary way. One arming at a time; the restore uses only
// async-signal-safe calls.
#pragma once

#include <termios.h>

#include <string_view>

namespace arpk {

// From now on a crash sets `modes` on `modes_fd` and writes `bytes` (at
// most a few hundred; longer is cut) to `output_fd` (-1: nothing written).
void ArmCrashRestore(int modes_fd, const termios& modes, int output_fd, std::string_view bytes);
// The terminal is the user's again: a crash leaves it alone.
void DisarmCrashRestore();
// Called from a fatal signal's handler: gives the terminal back, once.
void RestoreTerminalAfterCrash();

}  // namespace arpk
