// What arpk01 is asked on its command line. An argument that begins with
// "-" is an option: "-h" or "--help" and "-V" or "--version" are answered
// on standard output, any other option is refused as a usage error; both
// happen before any console or store is opened, so they touch no file.
// Every other argument keeps its meaning (the first one is read for
// LOCKWAIT only) and, without an option, the program runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace arpk {

// How the program answers its command line instead of running.
struct CommandLineReply {
  int exit_code = 0;
  std::string out;    // for standard output
  std::string error;  // for standard error
};

// The reply to the first option among `arguments` (the program name left
// out): the usage text, the version line, or the refusal of an unknown
// option with exit code 64. Nothing when there is no option and the
// program is to run.
std::optional<CommandLineReply> CommandLineAnswer(const std::vector<std::string>& arguments);

// Writes the reply to the arguments of main, if there is one: its text to
// `out_fd`, its error to `error_fd`. Returns its exit code, or run-time
// error 160 (the reason on `error_fd`) when the text could not be written
// whole. Nothing when the program is to run.
std::optional<int> AnswerCommandLine(int argc, char** argv, int out_fd, int error_fd);

}  // namespace arpk
