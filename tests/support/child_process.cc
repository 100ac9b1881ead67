// Starting a test's child program; see child_process.h.
#include "support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace arpk::testing {
namespace {

// Reports a failure to start and ends the child.
[[noreturn]] void Fail(const ChildLaunch& launch, ChildFailure::Stage stage, int error) {
  if (launch.report_fd >= 0) {
    ChildFailure failure{stage, error};
    (void)!write(launch.report_fd, &failure, sizeof failure);
  }
  // Arrays rather than pointers, so sizeof less one gives the length to write without the
  // terminating null.
  static const char kNoFolder[] = "cannot change to the working folder\n";
  static const char kNoProgram[] = "cannot run the program\n";
  if (stage == ChildFailure::kChdir) {
    (void)!write(STDERR_FILENO, kNoFolder, sizeof kNoFolder - 1);
    _exit(126);
  }
  (void)!write(STDERR_FILENO, kNoProgram, sizeof kNoProgram - 1);
  _exit(127);
}

}  // namespace

std::vector<std::string> ChildEnvironment(const std::string& home,
                                          const std::map<std::string, std::string>& extra) {
  // One value per name: `extra`, assigned last, replaces an earlier entry, and the strings come
  // out sorted by name.
  std::map<std::string, std::string> env;
  const char* path = getenv("PATH");
  env["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
  env["HOME"] = home;
  env["LANG"] = "C.UTF-8";
  env["LC_ALL"] = "C.UTF-8";
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = getenv(name)) env[name] = value;
  }
  for (const auto& [name, value] : extra) env[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void ExecChild(const ChildLaunch& launch) {
  if (launch.own_process_group) setpgid(0, 0);
  // Swapping 0 and 1 shows the need: {1, 0, kKeep} becomes copies {10, 11, kKeep} if those are
  // free, and then 10 goes to 0 and 11 to 1. Placing directly would overwrite 1's source. Negative
  // markers pass through unchanged.
  std::array<int, 3> moved = launch.standard;
  for (int& fd : moved) {
    if (fd >= 0) fd = fcntl(fd, F_DUPFD, 10);
  }
  for (int i = 0; i < 3; ++i) {
    if (moved[i] == ChildLaunch::kClosed) {
      close(i);
    } else if (moved[i] >= 0) {
      // The duplicate made by dup2 has no close-on-exec flag, so it survives the exec; the high
      // copy would too, hence the close.
      dup2(moved[i], i);
      close(moved[i]);
    }
  }
  // Done after the descriptors are placed, so a failure message reaches the child's new standard
  // error.
  if (launch.working_dir[0] != '\0' && chdir(launch.working_dir) != 0) {
    Fail(launch, ChildFailure::kChdir, errno);
  }
  // Blocked and ignored signals stay so across an exec, so both are reset here. The calls for
  // SIGKILL and SIGSTOP fail harmlessly.
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  execvpe(launch.argv[0], launch.argv, launch.envp);
  // Reached only when the exec failed.
  Fail(launch, ChildFailure::kExec, errno);
}

}  // namespace arpk::testing
