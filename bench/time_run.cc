// time_run: times a program from its start to its end, in plain mode or in
// a terminal of its own, so that both are measured the same way.
//
//   time_run COMMAND [ARGUMENT...]
//   time_run --terminal WAIT_TEXT COMMAND [ARGUMENT...]
//
// Plain: standard input and output are /dev/null. Terminal: the command
// runs on a new pseudo-terminal of 80 x 25 whose output is read as fast as
// it comes; Enter (CR) is sent once WAIT_TEXT has appeared in it, and the
// output is read on until the program has ended. Prints one line:
//
//   <seconds to WAIT_TEXT> <seconds to the end> <peak memory in KiB> <exit code>
//
// both times counted from just before the program is started (the first is
// -1 in plain mode); the peak memory is the maximum resident set size, as
// /usr/bin/time -v reports it.
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `argv` with standard input and output on /dev/null.
pid_t StartPlain(char** argv) {
  pid_t child = fork();
  if (child == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    if (null_fd > STDOUT_FILENO) close(null_fd);
    execvp(argv[0], argv);
    std::perror("time_run: exec");
    _exit(127);
  }
  return child;
}

// Runs `argv` on a new pseudo-terminal; `master` is its other side.
pid_t StartInTerminal(char** argv, int& master) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (getenv("TERM") == nullptr) setenv("TERM", "xterm-256color", 1);
    execvp(argv[0], argv);
    std::perror("time_run: exec");
    _exit(127);
  }
  return child;
}

// Reads the terminal's output until the program has closed it, answering
// `wait_text` with Enter once; the time it appeared, or -1.
double Converse(int master, const std::string& wait_text, Clock::time_point start) {
  double seen_at = -1;
  std::string tail;  // the last bytes read, so that the text may span two reads
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program has closed its terminal
    if (seen_at >= 0) continue;
    tail.append(buffer, static_cast<size_t>(n));
    if (tail.find(wait_text) != std::string::npos) {
      seen_at = SecondsSince(start);
      const char enter = '\r';
      if (write(master, &enter, 1) != 1) std::perror("time_run: write");
    } else if (tail.size() > wait_text.size()) {
      tail.erase(0, tail.size() - wait_text.size());
    }
  }
  return seen_at;
}

}  // namespace

int main(int argc, char** argv) {
  bool terminal = argc > 1 && std::strcmp(argv[1], "--terminal") == 0;
  int first = terminal ? 3 : 1;
  if (argc <= first) {
    std::fprintf(stderr,
                 "usage: time_run COMMAND [ARGUMENT...]\n"
                 "       time_run --terminal WAIT_TEXT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const Clock::time_point start = Clock::now();
  int master = -1;
  pid_t child = terminal ? StartInTerminal(argv + first, master) : StartPlain(argv + first);
  if (child < 0) {
    std::perror("time_run: fork");
    return 2;
  }
  double seen_at = terminal ? Converse(master, argv[2], start) : -1;
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const double ended_at = SecondsSince(start);
  if (terminal) close(master);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %ld %d\n", seen_at, ended_at, usage.ru_maxrss, code);
  return terminal && seen_at < 0 ? 1 : 0;
}
