// A built program started as a child with its standard descriptors set up
// by the test: each of 0, 1 and 2 either closed or a descriptor of the
// test's (a pipe end, a file), so a test can start it without standard
// output, with a pipe no one reads, or with input that never ends, and
// then signal it while it waits. The child runs in a process group of its
// own, with the default disposition of every signal; what is left of the
// group is killed when the object goes.
#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "e2e/terminal_session.h"
#include "support/child_process.h"

namespace arpk::testing {

class SpawnedProgram {
 public:
  static constexpr int kClosed = ChildLaunch::kClosed;

  // Starts `argv` in `working_dir`; `standard[i]` becomes descriptor i of
  // the child, or stays closed for kClosed. The environment is the clean
  // one of ChildEnvironment (support/child_process.h), HOME the working
  // folder. False from started() when fork failed.
  SpawnedProgram(const std::vector<std::string>& argv, const std::string& working_dir,
                 std::array<int, 3> standard);
  ~SpawnedProgram();
  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  bool started() const { return pid_ > 0; }
  // How it ended, waiting at most `timeout`; nothing if it still runs then.
  std::optional<ExitStatus> WaitExit(Duration timeout = kDefaultTimeout);
  // True while it has not ended (without waiting).
  bool Running();
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> exit_;
};

}  // namespace arpk::testing
