// The console on a real terminal through ncursesw; see terminal_console.h.
//
// The program writes only into the ScreenBuffer. This console copies it to
// the terminal when it has changed: right before every wait for a key and,
// while the program runs without waiting, at most every kRedrawIntervalMs
// from KeyPressed. KeyPressed costs no system call: it looks at the queue of
// decoded codes, looks at the coarse clock on every kClockStride-th call
// only (a walk calls it once per record, a fraction of a microsecond
// apart), and reads the terminal (without blocking) only when
// kPollIntervalMs have passed; it checks the ending signals and draws at
// those moments too.
//
// A terminal of 24 rows shows rows 1 to 24 in their places; row 25, which
// only the lock diagnostics write, is left out, and each text it held at a
// draw is kept (the first few) for NotShown.
//
// Colour pairs are handed out as attribute bytes first appear (terminals
// with 8 colours may offer only 64 pairs). A terminal that has gone away
// (hang-up, end of input, EIO) ends the program as a hang-up, with nothing
// more written to it.
#include "platform/terminal/terminal_console.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos/cp437.h"
#include "platform/dos/program_end.h"
#include "platform/host/crash_restore.h"
#include "platform/host/input_wait.h"
#include "platform/host/signals.h"
#include "platform/keys/key_decoder.h"
#include "platform/terminal/key_names.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_render.h"

namespace arpk {
namespace {

constexpr int kColumns = ScreenBuffer::kColumns;
constexpr int kRows = ScreenBuffer::kRows;
// The smallest terminal the screen is drawn on: all but the last row fit.
constexpr int kMinRows = kRows - 1;
// Texts of the last row that could not be shown, kept for the end.
constexpr size_t kNotShownKept = 5;
// The terminal is read at most this often from KeyPressed...
constexpr int64_t kPollIntervalMs = 4;
// ... which asks the clock on every this many calls: the clock costs more
// than the rest of a call, and eight records take microseconds.
constexpr int kClockStride = 8;
// ... and drawn at most this often (50 times a second) between waits.
constexpr int64_t kRedrawIntervalMs = 20;
// Ask for modified keys (Ctrl+Enter as CSI 13;5u), and stop asking.
constexpr std::string_view kModifiedKeysOn = "\033[>4;1m";
constexpr std::string_view kModifiedKeysOff = "\033[>4;0m";
// Readable input that yields nothing this many times in a row is an end of
// input: the terminal has gone.
constexpr int kEmptyReadsAtEnd = 3;

std::string TooSmall(int columns, int rows) {
  return "arpk01 needs a terminal of at least " + std::to_string(kColumns) + " x " +
         std::to_string(kMinRows) + "; this one is " + std::to_string(columns) + " x " +
         std::to_string(rows);
}

// Written straight to the terminal: the mode holds for both screens, so its
// order among what curses has buffered does not matter.
void WriteToTerminal(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

bool HungUp(int fd) {
  pollfd pfd{fd, 0, 0};
  return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLHUP) != 0;
}

// Keys typed at the terminal may reach the program: no flow control (Ctrl+S,
// Ctrl+Q) and no literal-next or discard (Ctrl+V, Ctrl+O). ISIG stays.
void FreeControlKeys() {
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

class Terminal final : public TerminalConsole {
 public:
  Terminal(SCREEN* screen, bool utf8)
      : screen_(screen),
        utf8_(utf8),
        looks_(has_colors() ? COLORS : 0, has_colors() ? std::min(COLOR_PAIRS, 256) : 0,
               [](short pair, short fg, short bg) { init_pair(pair, fg, bg); }),
        esc_delay_ms_(get_escdelay()) {
    too_small_ = LINES < kMinRows || COLS < kColumns;
  }

  ~Terminal() override {
    Restore();
    if (!gone_) delscreen(screen_);
  }

  bool KeyPressed() override {
    if (!decoder_.Empty()) return true;
    if (++calls_since_clock_ < kClockStride) return false;
    calls_since_clock_ = 0;
    int64_t now = CoarseMillis();
    if (now - last_poll_ms_ < kPollIntervalMs) return false;
    last_poll_ms_ = now;
    EndIfSignalled();
    Poll(now);
    if (now - last_draw_ms_ >= kRedrawIntervalMs) Draw(now);
    return !decoder_.Empty();
  }

  uint8_t ReadKey() override {
    EndIfSignalled();
    Draw(CoarseMillis());
    WaitForCode();
    return decoder_.Pop();
  }

  // The key stays in the terminal's input queue: what runs next (the next
  // read of the program, or the shell after it) gets it. Only when part of
  // a key has been read already is the rest of it read.
  void WaitForKey() override {
    EndIfSignalled();
    Draw(CoarseMillis());
    if (!decoder_.Empty() || decoder_.Pending()) {
      WaitForCode();
      return;
    }
    for (;;) {
      SignalGate gate;
      EndIfSignalled();
      FollowSize();
      SignalGate::Result ready = gate.WaitReadable(STDIN_FILENO, -1);
      if (ready.error != 0) ReadFailed(ready.error);
      if (ready.revents & POLLHUP) HangUp();
      if (ready.revents & (POLLERR | POLLNVAL)) ReadFailed(EIO);
      if (ready.revents & POLLIN) return;
    }
  }

  void Present() override { Draw(CoarseMillis()); }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    if (gone_ || HungUp(STDOUT_FILENO)) {
      gone_ = true;  // nothing can be written; trying might only hang
      DisarmCrashRestore();
      return;
    }
    curs_set(1);
    endwin();
    WriteToTerminal(kModifiedKeysOff);
    DisarmCrashRestore();
  }

 private:
  // Reads the terminal until a code is decoded.
  void WaitForCode() {
    int empty_reads = 0;
    while (decoder_.Empty()) {
      SignalGate gate;
      EndIfSignalled();
      int64_t now = CoarseMillis();
      bool had_input = Poll(now);
      if (!decoder_.Empty()) break;
      Draw(now);  // a resize, or the screen before the wait
      int timeout = -1;
      if (decoder_.Pending()) {
        timeout = static_cast<int>(std::max<int64_t>(1, esc_delay_ms_ - (now - last_input_ms_)));
      }
      SignalGate::Result ready = gate.WaitReadable(STDIN_FILENO, timeout);
      if (ready.error != 0) ReadFailed(ready.error);
      if (ready.revents & POLLHUP) HangUp();
      if (ready.revents & (POLLERR | POLLNVAL)) ReadFailed(EIO);
      // Readable again and again without a byte: the end of input.
      empty_reads = (ready.revents != 0 && !had_input) ? empty_reads + 1 : 0;
      if (empty_reads >= kEmptyReadsAtEnd) HangUp();
    }
  }

  // Follows a change of the terminal's size without reading input (curses
  // learns of it only from a read): the screen anew, or the notice.
  void FollowSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS)) {
      resize_term(size.ws_row, size.ws_col);
      Resized();
    }
    Draw(CoarseMillis());
  }

  // Reads what the terminal has sent, without blocking, into the decoder;
  // resolves a half-read sequence once the Esc delay has passed without
  // more input. True when anything arrived.
  bool Poll(int64_t now) {
    bool had_input = false;
    for (;;) {
      wint_t ch;
      errno = 0;
      int kind = wget_wch(stdscr, &ch);
      if (kind == ERR) {
        if (errno == EIO || errno == ENXIO) HangUp();
        break;
      }
      had_input = true;
      last_input_ms_ = now;
      if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
        Resized();
      } else if (kind == KEY_CODE_YES) {
        const char* name = keyname(static_cast<int>(ch));
        decoder_.PushKey(KeyPressForName(name ? name : ""));
      } else {
        decoder_.PushChar(static_cast<char32_t>(ch));
      }
    }
    if (!had_input && HungUp(STDIN_FILENO)) HangUp();  // reads give nothing, not even an error
    if (decoder_.Pending() && now - last_input_ms_ >= esc_delay_ms_) decoder_.Timeout();
    if (decoder_.TakeRefusals() > 0) {
      errno = 0;
      beep();
      CheckOutput();
    }
    return had_input;
  }

  void Resized() {
    too_small_ = LINES < kMinRows || COLS < kColumns;
    whole_screen_ = true;
  }

  // Brings the terminal up to date with the ScreenBuffer, if it is behind.
  void Draw(int64_t now) {
    const ScreenBuffer& s = screen();
    if (!whole_screen_ && s.generation() == drawn_generation_) return;
    last_draw_ms_ = now;
    drawn_generation_ = s.generation();
    if (whole_screen_) {
      werase(stdscr);
      clearok(curscr, TRUE);
    }
    if (too_small_) {
      DrawNotice();
    } else {
      const int rows = std::min(kRows, LINES);
      for (int row = 1; row <= rows; ++row) {
        if (whole_screen_ || !RowDrawn(row)) DrawRow(row);
      }
      if (rows < kRows) KeepNotShown();
      wmove(stdscr, std::min(s.cursor_row(), rows) - 1, s.cursor_column() - 1);
    }
    whole_screen_ = false;
    if (s.bells() != bells_rung_) {
      bells_rung_ = s.bells();
      beep();
    }
    errno = 0;
    wnoutrefresh(stdscr);
    doupdate();
    CheckOutput();
  }

  bool RowDrawn(int row) const {
    const ScreenBuffer& s = screen();
    for (int column = 1; column <= kColumns; ++column) {
      if (!(s.At(column, row) == drawn_[(row - 1) * kColumns + (column - 1)])) return false;
    }
    return true;
  }

  void DrawRow(int row) {
    const ScreenBuffer& s = screen();
    std::array<cchar_t, kColumns> wide;
    std::array<chtype, kColumns + 1> narrow{};
    for (int column = 1; column <= kColumns; ++column) {
      const ScreenBuffer::Cell& cell = s.At(column, row);
      drawn_[(row - 1) * kColumns + (column - 1)] = cell;
      const CellLook& look = looks_.Of(cell.attr);
      Glyph glyph = GlyphOf(cell.ch, utf8_);
      if (utf8_) {
        wchar_t text[2] = {static_cast<wchar_t>(glyph.ch), L'\0'};
        setcchar(&wide[column - 1], text, look.attrs, look.pair, nullptr);
      } else {
        chtype ch = glyph.line_drawing ? NCURSES_ACS(glyph.ch) : static_cast<chtype>(glyph.ch);
        narrow[column - 1] = ch | look.attrs | COLOR_PAIR(look.pair);
      }
    }
    if (utf8_) {
      mvwadd_wchnstr(stdscr, row - 1, 0, wide.data(), kColumns);
    } else {
      mvwaddchnstr(stdscr, row - 1, 0, narrow.data(), kColumns);
    }
  }

  // Keeps the text of the last row, which this terminal has no room for,
  // when it holds any that is not kept yet.
  void KeepNotShown() {
    std::string text = screen().RowText(kRows);
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty() || std::find(not_shown_.begin(), not_shown_.end(), text) != not_shown_.end())
      return;
    if (not_shown_.size() < kNotShownKept) {
      not_shown_.push_back(std::move(text));
    } else {
      ++not_shown_more_;
    }
  }

  std::string NotShown() const override {
    std::string told;
    for (const std::string& text : not_shown_) {
      told += "arpk01: row " + std::to_string(kRows) +
              " of the screen did not fit on the terminal: \"" + Cp437ToUtf8(text) + "\"\n";
    }
    if (not_shown_more_ > 0) {
      told += "arpk01: and " + std::to_string(not_shown_more_) + " more texts on row " +
              std::to_string(kRows) + "\n";
    }
    return told;
  }

  void DrawNotice() {
    std::string found =
        "Terminal too small: " + std::to_string(COLS) + " x " + std::to_string(LINES);
    std::string needed =
        "arpk01 needs " + std::to_string(kColumns) + " x " + std::to_string(kMinRows);
    mvwaddnstr(stdscr, 0, 0, found.c_str(), COLS);
    if (LINES > 1) mvwaddnstr(stdscr, 1, 0, needed.c_str(), COLS);
    wmove(stdscr, 0, 0);
  }

  // After writing: a terminal that is gone is a hang-up; any other failed
  // write is run-time error 160.
  void CheckOutput() {
    int error = errno;
    switch (error) {
      case EIO:
      case ENXIO:
      case ENODEV:
        HangUp();
      case EPIPE:
      case EBADF:
      case ENOSPC:
      case EFBIG:
      case EDQUOT:
        if (HungUp(STDOUT_FILENO)) HangUp();
        RuntimeError(kRtDeviceWriteFault, std::string("terminal: ") + std::strerror(error));
      default:
        break;
    }
  }

  [[noreturn]] void HangUp() {
    gone_ = true;
    EndProgram(kExitSignalBase + SIGHUP);
  }

  [[noreturn]] void ReadFailed(int error) {
    EndIfSignalled();
    RuntimeError(kRtDeviceReadFault, std::string("keyboard: ") + std::strerror(error));
  }

  // Constant after construction
  SCREEN* screen_;
  bool utf8_;

  // Drawing
  AttributeLooks looks_;
  std::array<ScreenBuffer::Cell, kColumns * kRows> drawn_;  // as on the terminal
  uint64_t drawn_generation_ = 0;
  bool whole_screen_ = true;  // everything must be drawn anew
  bool too_small_ = false;
  int bells_rung_ = 0;
  std::vector<std::string> not_shown_;  // texts of the last row, in the order seen
  int not_shown_more_ = 0;              // further texts, not kept
  int64_t last_draw_ms_ = INT64_MIN / 2;

  // Input
  KeyDecoder decoder_;
  int esc_delay_ms_;
  int64_t last_poll_ms_ = INT64_MIN / 2;
  int calls_since_clock_ = kClockStride;  // the first call looks
  int64_t last_input_ms_ = 0;

  bool gone_ = false;
  bool restored_ = false;
};

}  // namespace

StatusOr<std::unique_ptr<TerminalConsole>> TerminalConsole::Open(int esc_delay_ms) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < kColumns || size.ws_row < kMinRows)) {
    return Status::Error(TooSmall(size.ws_col, size.ws_row));
  }
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");  // numbers in files and messages keep their decimal point
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  const char* term = std::getenv("TERM");
  std::string lacking = MissingCapabilities(STDOUT_FILENO);
  if (!lacking.empty()) {
    return Status::Error(std::string("arpk01 cannot use the terminal type \"") + term +
                         "\": " + lacking);
  }
  termios user_modes;
  bool have_modes = tcgetattr(STDIN_FILENO, &user_modes) == 0;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    return Status::Error(
        term ? std::string("arpk01 cannot use the terminal type \"") + term + "\""
             : std::string("arpk01 cannot tell the terminal type: TERM is not set"));
  }
  if (LINES < kMinRows || COLS < kColumns) {  // LINES and COLUMNS in the environment said so
    endwin();
    delscreen(screen);
    return Status::Error(TooSmall(COLS, LINES));
  }
  set_escdelay(esc_delay_ms);  // whatever curses made of ESCDELAY itself
  cbreak();
  noecho();
  nonl();  // Enter stays 13; Ctrl+J is 10
  FreeControlKeys();
  def_prog_mode();
  typeahead(-1);  // draw every frame whole, even while keys are coming in
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  if (has_colors()) start_color();
  curs_set(1);
  // CAN first: a crash may cut a sequence of curses' short, and the
  // terminal would take the next bytes as the rest of it.
  if (have_modes) {
    ArmCrashRestore(STDIN_FILENO, user_modes, STDOUT_FILENO,
                    "\030" + LeavingBytes() + std::string(kModifiedKeysOff));
  }
  WriteToTerminal(kModifiedKeysOn);
  return std::make_unique<Terminal>(screen, utf8);
}

TerminalConsole::~TerminalConsole() = default;

}  // namespace arpk
