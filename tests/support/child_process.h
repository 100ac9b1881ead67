// The child's side of starting a built program from a test, written once
// for every launcher: the clean environment it gets, and what the forked
// child does up to the exec (its standard descriptors, process group,
// working folder and signals). Each launcher keeps its own parent side
// (pipes, a pseudo-terminal, the test's own descriptors) and calls
// ExecChild right after its fork.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace arpk::testing {

// A clean environment as NAME=value strings: PATH (the test's own), HOME
// (`home`), LANG and LC_ALL=C.UTF-8 and the sanitizer options the test
// runs with, so a sanitized child reports as the test does; then `extra`
// on top, adding or replacing. Nothing else is inherited (no TERM, COLUMNS
// or LINES unless `extra` names them).
std::vector<std::string> ChildEnvironment(const std::string& home,
                                          const std::map<std::string, std::string>& extra = {});

// Pointers to the strings' characters followed by a null pointer, as exec
// takes argv and envp; valid while `strings` is unchanged.
std::vector<char*> CStrings(std::vector<std::string>& strings);

// What the child cannot do, written to ChildLaunch::report_fd.
struct ChildFailure {
  enum Stage : int { kChdir = 0, kExec = 1 };
  int stage;
  int error;  // errno
};

// Everything the child needs, made before the fork: the child only reads it.
struct ChildLaunch {
  static constexpr int kKeep = -2;    // the descriptor stays as inherited
  static constexpr int kClosed = -1;  // the descriptor is closed

  char* const* argv = nullptr;  // argv[0] a path, or a name looked up in PATH
  char* const* envp = nullptr;
  const char* working_dir = "";                      // empty: the test's own
  std::array<int, 3> standard{kKeep, kKeep, kKeep};  // what becomes 0, 1 and 2
  bool own_process_group = false;
  int report_fd = -1;  // a pipe end with close-on-exec, or -1
};

// In the forked child: puts the standard descriptors in place (the given
// ones are first moved above 2, so that placing one never overwrites
// another), makes a process group if asked, changes to the working folder,
// unblocks every signal and gives each its default disposition, and execs.
// On failure it writes a ChildFailure to the report pipe (when given) and
// a line to standard error, and exits with 126 (no working folder) or 127
// (no program). Only async-signal-safe calls.
[[noreturn]] void ExecChild(const ChildLaunch& launch);

}  // namespace arpk::testing
