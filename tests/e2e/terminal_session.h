// A built program running in a pseudo-terminal behind a real terminal
// emulator (libvterm), in the test's own process, so an end-to-end test sees
// the screen as a user's terminal would show it.
//
//   TempDir dir;                                   // support/temp_dir.h
//   std::string error;
//   auto term = TerminalSession::Start(
//       {.argv = {ARPK_BUILD_DIR "/arpk01"}, .rows = 25, .columns = 80,
//        .working_dir = dir.path()},
//       error);
//   ASSERT_TRUE(term) << error;
//   ASSERT_TRUE(term->WaitForText("*** FINISHED ***")) << term->ScreenText();
//   EXPECT_TRUE(term->Cell(1, 1).bold);
//   term->SendKey(VTERM_KEY_ENTER);
//   EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->Stderr();
//
// The child runs in a session of its own with the pty as its controlling
// terminal, standard input and output; its standard error goes to a file of
// its own (Stderr()), never to the screen. Its environment is clean: PATH,
// HOME (the working folder), TERM=tmux-256color (libvterm 0.1.4 mishandles
// the repeat sequence that ncurses sends for xterm entries), LANG and
// LC_ALL=C.UTF-8, then `env` on top. COLUMNS and LINES are never inherited.
//
// Nothing runs in the background: the emulator takes in the program's output
// only while a Wait... call (or Pump) runs, so read the screen after waiting
// for what you expect. Timeouts are safety limits against a hung program,
// never assertions about speed. Replies that the program asks of the
// terminal (cursor position, device attributes) go back to it by themselves.
//
// When the child ends, whatever it left running in its process group is
// killed; the destructor kills and reaps a child still running: no process
// outlives the session.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace arpk::testing {

using Duration = std::chrono::milliseconds;
inline constexpr Duration kDefaultTimeout{10'000};

struct SessionOptions {
  std::vector<std::string> argv{};  // argv[0] is the program: a path, or looked up in PATH
  int rows = 25;
  int columns = 80;
  std::string working_dir{};                 // empty: the test's own
  std::map<std::string, std::string> env{};  // added to the clean environment, or replacing
};

// A cell's colour as the program set it.
struct Colour {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;            // kDefault: the terminal's own, as after SGR 39 or 49
  int index = 0;                         // kIndexed: the palette index, 0 to 255
  uint8_t red = 0, green = 0, blue = 0;  // kRgb

  static Colour Default() { return {}; }
  static Colour Indexed(int i) { return {Kind::kIndexed, i}; }
  static Colour Rgb(uint8_t r, uint8_t g, uint8_t b) { return {Kind::kRgb, 0, r, g, b}; }
  bool operator==(const Colour&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Colour& colour);

struct ScreenCell {
  // The character with its combining marks, as UTF-8; " " for an empty
  // cell, "" for the right half of a double-width character.
  std::string text;
  Colour foreground;
  Colour background;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// How the child ended: an exit code, or the signal that killed it.
struct ExitStatus {
  int code = 0;
  int signal = 0;  // 0 when the child exited

  static ExitStatus Code(int c) { return {c, 0}; }
  static ExitStatus Signal(int s) { return {0, s}; }
  // From the status that waitpid gave for a child that ended.
  static ExitStatus FromWait(int wait_status);
  bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// F1 to F12 for SendKey.
inline VTermKey FunctionKey(int n) { return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)); }

class TerminalSession {
 public:
  // Starts the program in a pty of options.rows x options.columns. Returns
  // null with `error` set when it could not be started (no pty, no such
  // working folder, a program that cannot be run).
  static std::unique_ptr<TerminalSession> Start(const SessionOptions& options, std::string& error);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Keys. Each goes to the program as the terminal sends it (xterm's
  // sequences, as libvterm makes them).
  void SendText(std::string_view utf8);    // typed, one character after the other
  void SendBytes(std::string_view bytes);  // raw, e.g. half an escape sequence
  void SendKey(VTermKey key, VTermModifier modifier = VTERM_MOD_NONE);
  void SendChar(uint32_t codepoint, VTermModifier modifier = VTERM_MOD_NONE);

  // Waiting. Each takes in the program's output meanwhile and returns false
  // when `timeout` ran out first, or the program has ended and its output is
  // read to the end without the wait being met.
  bool WaitUntil(const std::function<bool()>& done, Duration timeout = kDefaultTimeout);
  bool WaitForText(std::string_view text, Duration timeout = kDefaultTimeout);  // on one row
  // Takes in what output there is, waiting at most `timeout` for the first.
  void Pump(Duration timeout = Duration::zero());

  // The screen, columns and rows counted from 1 at the top left.
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  ScreenCell Cell(int column, int row) const;  // outside the screen: text ""
  std::string RowText(int row) const;          // every cell of the row, blanks kept
  std::string ScreenText() const;              // the rows without trailing blanks, joined by "\n"
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }
  const std::string& Title() const { return title_; }
  // Every byte the program has written to the terminal so far.
  const std::string& Transcript() const { return transcript_; }

  // Sets the pty's size (the kernel sends SIGWINCH to the program) and the
  // emulator's.
  void Resize(int rows, int columns);

  // Waits for the child to end and reads its output to the end. Returns
  // nothing when it was still running after `timeout`.
  std::optional<ExitStatus> WaitExit(Duration timeout = kDefaultTimeout);
  // Sends `signal` to the child, while it runs.
  void SendSignal(int signal);
  // The child's process id; it leads its own process group and session.
  pid_t pid() const { return pid_; }
  // Closes the terminal's side of the pty, as when a terminal window is
  // closed or a line drops: the kernel hangs up the program's side (SIGHUP
  // to it, reads and writes fail). Nothing more can be sent or read; the
  // screen stays as it was.
  void HangUp();
  // What the child wrote to standard error so far.
  std::string Stderr() const;
  // The pty's modes as `stty -a` shows them, read from the test's side
  // (also once the child has ended); empty once the terminal is hung up.
  std::string Modes() const;

 private:
  TerminalSession(int rows, int columns);
  static void OnOutput(const char* bytes, size_t length, void* user);
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  void FlushInput();
  bool ReadOutput();
  bool CheckExited();
  void KillAndReap();

  // The emulator
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  std::string title_;
  std::string transcript_;

  // The child and its pty
  pid_t pid_ = -1;
  int master_fd_ = -1;
  int stderr_fd_ = -1;
  std::string pending_input_;  // for the program, not yet taken by the pty
  bool output_ended_ = false;  // the pty reported the end of the program's side
  std::optional<ExitStatus> exit_status_;
};

}  // namespace arpk::testing
