// Starting a program with chosen standard descriptors; see spawned_program.h.
#include "e2e/spawned_program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/child_process.h"

namespace arpk::testing {

// Forks and execs the program, then tracks it through pid_ and exit_. Running() polls without
// blocking and stores the status when it reaps the child; WaitExit() and Signal() go through it,
// so a reaped pid is neither waited for nor signalled again.
SpawnedProgram::SpawnedProgram(const std::vector<std::string>& argv, const std::string& working_dir,
                               std::array<int, 3> standard) {
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = ChildEnvironment(working_dir);
  std::vector<char*> c_argv = CStrings(args);
  std::vector<char*> c_envp = CStrings(environment);
  ChildLaunch child;
  child.argv = c_argv.data();
  child.envp = c_envp.data();
  child.working_dir = working_dir.c_str();
  child.standard = standard;
  child.own_process_group = true;
  pid_ = fork();
  if (pid_ == 0) ExecChild(child);
  if (pid_ > 0) setpgid(pid_, pid_);  // also here, whichever side runs first
}

SpawnedProgram::~SpawnedProgram() {
  if (pid_ <= 0) return;
  // The negative pid addresses the whole group, so descendants that outlived the program die too,
  // even when exit_ is already set.
  kill(-pid_, SIGKILL);
  if (!exit_) waitpid(pid_, nullptr, 0);
}

std::optional<ExitStatus> SpawnedProgram::WaitExit(Duration timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exit_ && Running()) {
    // Checked after Running(), so a zero timeout still polls once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Also empty when fork failed.
  return exit_;
}

bool SpawnedProgram::Running() {
  if (exit_ || pid_ <= 0) return false;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  if (done == pid_) {
    exit_ = ExitStatus::FromWait(status);
  }
  return false;
}

void SpawnedProgram::Signal(int signal) {
  // Reaches the program alone, not its group.
  if (Running()) kill(pid_, signal);
}

}  // namespace arpk::testing
