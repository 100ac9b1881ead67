// A built program run as a plain child process, without a terminal: its
// standard input from /dev/null, its standard output and error caught in
// full, in a working folder and a clean environment of the test's choosing.
// For the programs' runs where no terminal is involved (artfile making a
// fixture, arpk01 in a shell pipeline).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/terminal_session.h"

namespace arpk::testing {

struct CommandResult {
  // How it ended; nothing when it was still running after the timeout (it
  // was killed then, with its process group).
  std::optional<ExitStatus> status;
  std::string out;
  std::string err;
};

// Runs argv (argv[0] a path, or looked up in PATH) in `working_dir` and
// waits for its end. The environment is the clean one of ChildEnvironment
// (support/child_process.h), HOME the working folder, then `env` on top.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& working_dir,
                         const std::map<std::string, std::string>& env = {},
                         Duration timeout = kDefaultTimeout);

// "exit code 0, stderr: ..." for failure messages.
std::string Describe(const CommandResult& result);

}  // namespace arpk::testing
