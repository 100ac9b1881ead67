// A program in a pty behind libvterm; see terminal_session.h.
#include "e2e/terminal_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/child_process.h"

namespace arpk::testing {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait on the pty lasts at most, so that a predicate that
// looks at something other than the screen (a file, the child's end) is
// seen soon after it holds.
constexpr Duration kPollSlice{20};

// The string is taken by value and handed back, so Cell can move its text through repeated calls
// without copying it. U+2500 takes the three-byte branch and adds E2 94 80.
std::string AppendUtf8(std::string out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The code points of `utf8`; a malformed sequence gives U+FFFD per byte.
std::vector<uint32_t> DecodeUtf8(std::string_view utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits tell how many continuation bytes must follow: 0xC3 gives 1, 0xE2
    // gives 2. A stray continuation byte such as 0x80 gives -1, which makes the sequence
    // malformed.
    int extra = b < 0x80           ? 0
                : (b >> 5) == 0x6  ? 1
                : (b >> 4) == 0xE  ? 2
                : (b >> 3) == 0x1E ? 3
                                   : -1;
    uint32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    // Checking the last byte's index here keeps the loop below from reading past the end when the
    // text stops in the middle of a character.
    bool ok = extra >= 0 && i + extra < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      auto n = static_cast<unsigned char>(utf8[i + k]);
      ok = (n & 0xC0) == 0x80;
      c = (c << 6) | (n & 0x3F);
    }
    out.push_back(ok ? c : 0xFFFD);
    // After a malformed sequence only one byte is skipped, so a good character right behind it
    // survives: C3 61 gives U+FFFD and then "a".
    i += ok ? extra + 1 : 1;
  }
  return out;
}

// The default test must come first: libvterm marks a default colour with a flag on top of an
// ordinary colour value, which would otherwise be reported as if the program had set it.
// Foreground and background have separate flags.
Colour FromVTerm(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    return Colour::Default();
  }
  if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::Indexed(c.indexed.idx);
  return Colour::Rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// The child's environment: the clean one, TERM as terminal_session.h
// says, then the test's additions.
std::vector<std::string> SessionEnvironment(const SessionOptions& options) {
  std::map<std::string, std::string> extra = {{"TERM", "tmux-256color"}};
  // Assigned after TERM is set, so a test that passes its own TERM replaces the default.
  for (const auto& [name, value] : options.env) extra[name] = value;
  return ChildEnvironment(
      options.working_dir.empty() ? std::filesystem::current_path().string() : options.working_dir,
      extra);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Colour& colour) {
  switch (colour.kind) {
    case Colour::Kind::kDefault:
      return out << "default";
    case Colour::Kind::kIndexed:
      return out << "index " << colour.index;
    case Colour::Kind::kRgb:
      // The channels are uint8_t, which a stream would print as characters; int{} makes them
      // numbers.
      return out << "rgb(" << int{colour.red} << "," << int{colour.green} << "," << int{colour.blue}
                 << ")";
  }
  return out;
}

// An exit code of 143 stays Code(143), while death by SIGTERM gives Signal(15), so the two never
// compare equal.
ExitStatus ExitStatus::FromWait(int wait_status) {
  return WIFSIGNALED(wait_status) ? Signal(WTERMSIG(wait_status)) : Code(WEXITSTATUS(wait_status));
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.signal != 0)
    return out << "signal " << status.signal << " (" << strsignal(status.signal) << ")";
  return out << "exit code " << status.code;
}

// Sets up the emulator only. The descriptors and pid_ keep their -1, which lets the destructor
// clean up a session that Start gives up on halfway.
TerminalSession::TerminalSession(int rows, int columns) : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  // libvterm keeps this pointer for its callbacks, so the object must stay at one address; Start
  // holds it in a unique_ptr and copying is deleted.
  vterm_output_set_callback(vterm_, &TerminalSession::OnOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer: the table lives as long as the program.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &TerminalSession::OnTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Without the second buffer libvterm would not carry out a program's switch to the alternate
  // screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// Returns only once the exec has succeeded or failed. The child reports a failure through a pipe,
// and the partly built session is destroyed on every error path, which releases what was made so
// far.
std::unique_ptr<TerminalSession> TerminalSession::Start(const SessionOptions& options,
                                                        std::string& error) {
  if (options.argv.empty()) {
    error = "no program to start";
    return nullptr;
  }
  if (options.rows < 1 || options.columns < 1) {
    error = "the terminal needs at least one row and one column";
    return nullptr;
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = SessionEnvironment(options);
  std::vector<char*> argv = CStrings(args);
  std::vector<char*> envp = CStrings(env);

  std::unique_ptr<TerminalSession> session(new TerminalSession(options.rows, options.columns));
  // A file in memory, unlike a pipe, does not block a child that writes much while nobody reads,
  // and Stderr() can read it again from the start at any time.
  session->stderr_fd_ = memfd_create("child-stderr", MFD_CLOEXEC);
  if (session->stderr_fd_ < 0) {
    error = std::string("cannot make the file for standard error: ") + strerror(errno);
    return nullptr;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + strerror(errno);
    return nullptr;
  }
  winsize size{};
  // The size is handed to forkpty, so the program finds the right one at its first query and needs
  // no SIGWINCH.
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // forkpty has made the pty the child's standard input and output.
  ChildLaunch child;
  child.argv = argv.data();
  child.envp = envp.data();
  child.working_dir = options.working_dir.c_str();
  child.standard = {ChildLaunch::kKeep, ChildLaunch::kKeep, session->stderr_fd_};
  child.report_fd = report[1];
  pid_t pid = forkpty(&session->master_fd_, nullptr, nullptr, &size);
  if (pid == 0) ExecChild(child);
  // The parent's copy of the write end must go before the read below, which would otherwise never
  // see the end of the pipe after a successful exec.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    error = std::string("forkpty failed: ") + strerror(errno);
    return nullptr;
  }
  // Stored before the exec's outcome is known, so that the destructor can reap the child on the
  // failure path too.
  session->pid_ = pid;
  // A program started later, such as another session's child or the stty in Modes(), would
  // otherwise inherit this descriptor and keep the pty open after HangUp.
  fcntl(session->master_fd_, F_SETFD, FD_CLOEXEC);
  // ReadOutput and FlushInput loop until EAGAIN; on a blocking descriptor they would hang there.
  fcntl(session->master_fd_, F_SETFL, fcntl(session->master_fd_, F_GETFL) | O_NONBLOCK);

  // The pipe closes unread when the exec succeeded.
  ChildFailure failure{};
  ssize_t n;
  do {
    n = read(report[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    error = (failure.stage == ChildFailure::kChdir ? "cannot change to " + options.working_dir
                                                   : "cannot run " + options.argv[0]) +
            ": " + strerror(failure.error);
    return nullptr;  // the destructor reaps the child
  }
  return session;
}

TerminalSession::~TerminalSession() {
  KillAndReap();
  if (master_fd_ >= 0) close(master_fd_);
  if (stderr_fd_ >= 0) close(stderr_fd_);
  vterm_free(vterm_);
}

// libvterm calls this both for keys and, from within ReadOutput, for replies the program asked
// for. Both join the same queue, so the bytes keep their order.
void TerminalSession::OnOutput(const char* bytes, size_t length, void* user) {
  auto* self = static_cast<TerminalSession*>(user);
  self->pending_input_.append(bytes, length);
  self->FlushInput();
}

int TerminalSession::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<TerminalSession*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = value->boolean;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->alt_screen_ = value->boolean;
      break;
    case VTERM_PROP_TITLE:
      self->title_ = value->string ? value->string : "";
      break;
    default:
      break;
  }
  return 1;
}

void TerminalSession::SendText(std::string_view utf8) {
  for (uint32_t c : DecodeUtf8(utf8)) SendChar(c);
}

void TerminalSession::SendBytes(std::string_view bytes) {
  pending_input_.append(bytes);
  FlushInput();
}

// The bytes a key becomes depend on modes the emulator has seen, such as application cursor keys.
// Output that switches a mode must be taken in before the key is sent.
void TerminalSession::SendKey(VTermKey key, VTermModifier modifier) {
  vterm_keyboard_key(vterm_, key, modifier);
}

void TerminalSession::SendChar(uint32_t codepoint, VTermModifier modifier) {
  vterm_keyboard_unichar(vterm_, codepoint, modifier);
}

void TerminalSession::FlushInput() {
  while (!pending_input_.empty() && master_fd_ >= 0) {
    ssize_t n = write(master_fd_, pending_input_.data(), pending_input_.size());
    if (n > 0) {
      // A write may take only part of the queue; the rest stays at the front for the next round.
      pending_input_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // EAGAIN: the program is not reading; the rest goes with a later
      // pump. Anything else: the program's side is gone.
      if (n < 0 && errno != EAGAIN) pending_input_.clear();
      return;
    }
  }
}

bool TerminalSession::ReadOutput() {
  bool any = false;
  char buffer[4096];
  while (!output_ended_) {
    ssize_t n = read(master_fd_, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      transcript_.append(buffer, static_cast<size_t>(n));
      // A read may end in the middle of a character or an escape sequence; the emulator keeps its
      // parser state and goes on with the next block.
      vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      output_ended_ = true;  // EIO: no process holds the pty's other side
    }
  }
  return any;
}

void TerminalSession::Pump(Duration timeout) {
  if (output_ended_) {
    // There is nothing left to poll, but the time is still slept, so that WaitExit does not spin
    // while a child lives on without its terminal.
    if (timeout > Duration::zero()) poll(nullptr, 0, static_cast<int>(timeout.count()));
    return;
  }
  // POLLOUT is asked for only when input is queued: a pty is writable nearly always, and poll
  // would return at once and turn the waits into busy loops.
  pollfd fd{master_fd_, static_cast<short>(POLLIN | (pending_input_.empty() ? 0 : POLLOUT)), 0};
  int ready = poll(&fd, 1, static_cast<int>(timeout.count()));
  if (ready > 0) {
    FlushInput();
    ReadOutput();
  }
}

bool TerminalSession::WaitUntil(const std::function<bool()>& done, Duration timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    // Pumping without a wait first means the condition is tested at least once, even with a zero
    // timeout.
    Pump();
    // Tested before output_ended_, so a condition met by the program's last output still counts.
    if (done()) return true;
    if (output_ended_) return false;  // the screen cannot change any more
    auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (left <= Duration::zero()) return false;
    Pump(std::min(left, kPollSlice));
  }
}

// Looks at the present screen and not at the transcript, so text that has scrolled away or been
// overwritten is not found.
bool TerminalSession::WaitForText(std::string_view text, Duration timeout) {
  return WaitUntil(
      [&] {
        for (int row = 1; row <= rows_; ++row) {
          if (RowText(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

ScreenCell TerminalSession::Cell(int column, int row) const {
  ScreenCell out;
  if (column < 1 || column > columns_ || row < 1 || row > rows_) return out;
  VTermScreenCell cell{};
  // VTermPos is row first and counts from 0: Cell(5, 3) reads {2, 4}.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // libvterm puts 0 in an empty cell and -1 in the right half of a wide character. The latter
  // leaves the text empty, so RowText holds such a character once.
  if (cell.chars[0] == 0) {
    out.text = " ";
  } else if (cell.chars[0] != static_cast<uint32_t>(-1)) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      out.text = AppendUtf8(std::move(out.text), cell.chars[i]);
    }
  }
  out.foreground = FromVTerm(cell.fg, true);
  out.background = FromVTerm(cell.bg, false);
  out.bold = cell.attrs.bold;
  out.blink = cell.attrs.blink;
  out.reverse = cell.attrs.reverse;
  return out;
}

// The length is in bytes, not columns: an 80-column row with one U+2500 in it has 82.
std::string TerminalSession::RowText(int row) const {
  std::string out;
  for (int column = 1; column <= columns_; ++column) out += Cell(column, row).text;
  return out;
}

std::string TerminalSession::ScreenText() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string text = RowText(row);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    if (row > 1) out += '\n';
    out += text;
  }
  return out;
}

int TerminalSession::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

int TerminalSession::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

// Output written for the old size but not yet pumped is laid out at the new one, so wait for it
// before resizing.
void TerminalSession::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_fd_, TIOCSWINSZ, &size);
}

bool TerminalSession::CheckExited() {
  if (exit_status_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the ended child unreaped. With WNOHANG, waitid also returns 0 when nothing has
  // ended, and then si_pid is still 0.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid == 0) {
    return false;
  }
  // The child is a zombie, so its process group cannot be reused yet: end
  // what it left running, then reap it.
  KillAndReap();
  return true;
}

void TerminalSession::KillAndReap() {
  if (pid_ <= 0 || exit_status_) return;
  // The negative pid addresses the whole process group, which the child leads. SIGKILL does not
  // alter a child that has already ended, so the status collected below is still its own.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // From here on the kernel may give the pid to another process; a set exit_status_ is what keeps
  // later calls from signalling it.
  exit_status_ = ExitStatus::FromWait(status);
}

std::optional<ExitStatus> TerminalSession::WaitExit(Duration timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    Pump();
    bool exited = CheckExited();
    // The child's end alone is not enough, as its last output may still be waiting in the pty.
    if (exited && output_ended_) return exit_status_;
    auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    // A process that left the child's group can hold the pty open; at the deadline the known
    // status is returned all the same.
    if (left <= Duration::zero()) return exited ? exit_status_ : std::nullopt;
    Pump(std::min(left, kPollSlice));
  }
}

void TerminalSession::SendSignal(int signal) {
  if (pid_ > 0 && !exit_status_) kill(pid_, signal);
}

std::string TerminalSession::Modes() const {
  if (master_fd_ < 0) return {};
  // stty needs the program's side of the pty, which it opens by name. Its error text, if any,
  // lands in the result through 2>&1.
  const char* name = ptsname(master_fd_);
  if (name == nullptr) return {};
  std::string command = std::string("stty -a -F ") + name + " 2>&1";
  FILE* stty = popen(command.c_str(), "r");
  if (stty == nullptr) return {};
  std::string modes;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, stty)) modes.append(buffer, n);
  pclose(stty);
  return modes;
}

void TerminalSession::HangUp() {
  if (master_fd_ >= 0) close(master_fd_);
  master_fd_ = -1;
  // Keeps the waits from reading the closed descriptor; WaitExit then depends on the child's end
  // alone.
  output_ended_ = true;
  pending_input_.clear();
}

std::string TerminalSession::Stderr() const {
  std::string out;
  char buffer[4096];
  off_t offset = 0;
  ssize_t n;
  // The child shares this file's offset. pread leaves it alone, so reading here does not move the
  // place where the child writes next.
  while ((n = pread(stderr_fd_, buffer, sizeof buffer, offset)) > 0) {
    out.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  return out;
}

}  // namespace arpk::testing
