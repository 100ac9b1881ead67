// What arpk01 is asked on its command line. "--help" and "--version" are
// answered on standard output before any console or store is opened, so
// they touch no file; every other argument keeps its meaning (the first
// one is read for LOCKWAIT only) and the program runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace arpk {

// The usage text for "--help", the version line for "--version" (whichever
// comes first among `arguments`, the program name left out); nothing when
// the program is to run.
std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& arguments);

// Writes the answer to the arguments of main, if they ask for one, to
// `out_fd` and returns the exit code: 0, or run-time error 160 (the reason
// on standard error) when the text could not be written whole. Nothing
// when the program is to run.
std::optional<int> AnswerCommandLine(int argc, char** argv, int out_fd);

}  // namespace arpk
