// Starting a program with chosen standard descriptors; see spawned_program.h.
#include "e2e/spawned_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace arpk::testing {

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& argv, const std::string& working_dir,
                               std::array<int, 3> standard) {
  std::vector<char*> c_argv;
  for (const std::string& a : argv) c_argv.push_back(const_cast<char*>(a.c_str()));
  c_argv.push_back(nullptr);
  std::string home = "HOME=" + working_dir;
  std::string path = std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  std::vector<char*> c_envp = {path.data(), home.data(), const_cast<char*>("LC_ALL=C.UTF-8"),
                               nullptr};
  pid_ = fork();
  if (pid_ != 0) {
    if (pid_ > 0) setpgid(pid_, pid_);
    return;
  }
  // Only async-signal-safe calls from here to the exec. The sources are
  // moved above 2 first, so that placing one does not overwrite another.
  setpgid(0, 0);
  std::array<int, 3> moved;
  for (int i = 0; i < 3; ++i)
    moved[i] = standard[i] == kClosed ? kClosed : fcntl(standard[i], F_DUPFD, 10);
  for (int i = 0; i < 3; ++i) {
    if (moved[i] == kClosed) {
      close(i);
    } else {
      dup2(moved[i], i);
      close(moved[i]);
    }
  }
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  if (chdir(working_dir.c_str()) != 0) _exit(126);
  execve(c_argv[0], c_argv.data(), c_envp.data());
  _exit(127);
}

SpawnedProgram::~SpawnedProgram() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  if (!exit_) waitpid(pid_, nullptr, 0);
}

std::optional<ExitStatus> SpawnedProgram::WaitExit(Duration timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exit_ && Running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
  if (Running()) kill(pid_, signal);
}

}  // namespace arpk::testing
