// The abort check: once per record of the walk, a waiting key is taken;
// Esc asks "Do you want to abort this program  ? (Y,<N>)" and Y ends the
// program through QuitProgram with exit code 1.
#pragma once

namespace arpk {

struct Program;

void CheckAbort(Program& p);

}  // namespace arpk
