// Plain child processes for the end-to-end tests; see command_run.h.
#include "e2e/command_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/child_process.h"

namespace arpk::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads what is there; false at the end of the pipe.
bool Drain(int fd, std::string& into) {
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // EAGAIN means the pipe is empty but still has a writer, so it stays open; end of file and
      // any other error give false, and the caller stops polling this pipe.
      return n < 0 && errno == EAGAIN;
    }
  }
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& working_dir,
                         const std::map<std::string, std::string>& env, Duration timeout) {
  CommandResult result;
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = ChildEnvironment(working_dir, env);
  std::vector<char*> c_argv = CStrings(args);
  std::vector<char*> c_envp = CStrings(environment);

  int out[2], err[2];
  // Close-on-exec keeps stray copies of these ends out of executed programs: an extra write end
  // held elsewhere would keep the pipe from reaching its end.
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.err = std::string("cannot make a pipe: ") + strerror(errno);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    result.err = std::string("cannot make a pipe: ") + strerror(errno);
    close(out[0]);
    close(out[1]);
    return result;
  }
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    result.err = std::string("cannot open /dev/null: ") + strerror(errno);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    return result;
  }
  ChildLaunch child;
  child.argv = c_argv.data();
  child.envp = c_envp.data();
  child.working_dir = working_dir.c_str();
  child.standard = {in, out[1], err[1]};
  child.own_process_group = true;
  pid_t pid = fork();
  if (pid == 0) ExecChild(child);
  // The parent must drop its write ends, since read reports the end only once the last writer has
  // closed; otherwise the loop below would run until the deadline.
  close(in);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    result.err = std::string("fork failed: ") + strerror(errno);
    return result;
  }
  setpgid(pid, pid);  // also here, so the group exists whichever side runs first
  // Drain reads until EAGAIN; on a blocking pipe it would hang in read and miss the deadline.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);

  auto deadline = Clock::now() + timeout;
  bool out_open = true, err_open = true, timed_out = false;
  // Both pipes are served together, so a child that fills one is not stuck while the other is
  // read. The loop ends with the pipes, not with the child: a background process that holds a
  // write end keeps it going until the deadline.
  while (out_open || err_open) {
    // Worked out anew each round, so output that trickles in does not extend the timeout.
    auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (left <= Duration::zero()) {
      timed_out = true;
      break;
    }
    // poll skips a negative descriptor and leaves its revents at 0.
    pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    // Any event counts, not just POLLIN: a closed write end can show as POLLHUP alone, and Drain
    // must then read the end of file.
    if (out_open && fds[0].revents != 0) out_open = Drain(out[0], result.out);
    if (err_open && fds[1].revents != 0) err_open = Drain(err[0], result.err);
  }
  close(out[0]);
  close(err[0]);
  // Must come before waitpid, which has no time limit. The negative pid addresses the whole group.
  if (timed_out) kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  kill(-pid, SIGKILL);  // whatever it left running in its group
  if (!timed_out) {
    result.status = ExitStatus::FromWait(status);
  }
  return result;
}

std::string Describe(const CommandResult& result) {
  std::string out;
  if (result.status) {
    out = result.status->signal != 0 ? "signal " + std::to_string(result.status->signal)
                                     : "exit code " + std::to_string(result.status->code);
  } else {
    out = "still running at the timeout";
  }
  return out + "\nstdout: " + result.out + "\nstderr: " + result.err;
}

}  // namespace arpk::testing
