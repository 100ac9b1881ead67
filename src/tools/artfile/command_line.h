// The command line of artfile: the subcommands and their options, parsed
// with CLI11, and the run of the command chosen.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace arpk {

// Runs artfile with `argc`/`argv` (the program name first); `current_dir` is
// the folder the default article file lies under, `in` the standard input
// that "import -" reads. Returns the exit code.
int RunArtfile(int argc, const char* const* argv, const std::string& current_dir, std::istream& in,
               std::ostream& out, std::ostream& err);

}  // namespace arpk
