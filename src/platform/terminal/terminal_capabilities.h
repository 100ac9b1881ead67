// What a terminal type must be able to do for the 80 x 25 screen: place
// the cursor anywhere and clear the screen. A type without them ("dumb", a
// printing terminal) would show the frame as a stream of text and leave
// the program waiting on a screen nobody can read, so it is refused before
// anything is written to the terminal. Also what leaves the program's
// screen, for a crash to write without curses.
#pragma once

#include <string>

namespace arpk {

// What the terminal type that TERM names lacks, for a message: "it cannot
// place the cursor (no cup) and cannot clear the screen (no clear)". Read
// from the type's description alone, for the terminal on `fd`; nothing is
// written to it. Empty when it lacks nothing, or when no description can
// be found for it (opening the terminal then says so).
std::string MissingCapabilities(int fd);

// What leaves the program's screen as endwin would, for a crash to write
// as it is: the attributes reset, the cursor shown, the keypad in its
// normal mode, the user's screen back; padding expanded. For the terminal
// that curses has taken; empty for what it lacks.
std::string LeavingBytes();

}  // namespace arpk
