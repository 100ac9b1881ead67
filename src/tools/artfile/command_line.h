// The command line of artfile: the subcommands and their options, parsed
// with CLI11 (with "help [COMMAND]" for --help, and the nearest command
// suggested for an unknown one), and the run of the command chosen.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "tools/artfile/progress.h"

namespace arpk {

// Runs artfile with `argc`/`argv` (the program name first); `current_dir` is
// the folder the default article file lies under, `in` the standard input
// that "import -" reads. Returns the exit code.
// `shared_store` is the setting ARPK_SHARED_STORE: when it is given, the
// commands work on the shared store (unless --local), and copy-to-shared and
// copy-from-shared move a file between it and the local store. `progress`
// says whether long work shows a progress line on `err`. A command whose
// output cannot be written to `out` fails (exit code 2).
int RunArtfile(int argc, const char* const* argv, const std::string& current_dir, std::istream& in,
               std::ostream& out, std::ostream& err,
               const std::optional<std::string>& shared_store = std::nullopt,
               const ProgressSettings& progress = {});

}  // namespace arpk
