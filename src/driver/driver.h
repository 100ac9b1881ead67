// The program driver: the entry sequence, StartProgram (text mode, header,
// rules, the article file opened, the record buffer cleared) and
// QuitProgram (quit title, work area cleared, file closed, screen cleared).
#pragma once

namespace arpk {

struct Program;

void StartProgram(Program& p);
// A close that failed ends the program there, after the clear, with exit
// code 2 and its message on standard error.
void QuitProgram(Program& p);
// QuitProgram's first steps: the bright attribute and "Quit program" in
// place of the title.
void ShowQuitTitle(Program& p);
// StartProgram, the export, QuitProgram, then the end with exit code 0.
// Always ends by throwing ProgramEnd.
[[noreturn]] void RunProgram(Program& p);

}  // namespace arpk
