// The program driver: the entry sequence, StartProgram (text mode, header,
// rules, the article file opened, the record buffer cleared) and
// QuitProgram (quit title, work area cleared, file closed, screen cleared).
#pragma once

namespace arpk {

struct Program;

void StartProgram(Program& p);
void QuitProgram(Program& p);
// StartProgram, the export, QuitProgram, then the end with exit code 0.
// Always ends by throwing ProgramEnd.
[[noreturn]] void RunProgram(Program& p);

}  // namespace arpk
