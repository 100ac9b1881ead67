// The terminal harness itself, driven by small shell scripts that print
// control sequences: what the program prints lands in the right cells with
// the right colours, modes and replies, keys arrive as a terminal sends
// them, and the child's end, its standard error and its clean-up are seen.
#include "e2e/terminal_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

// Each test gets a fresh folder as the script's working folder and drives the script through the
// session that Shell returns.
class TerminalSessionTest : public ::testing::Test {
 protected:
  // Runs `script` with /bin/sh in a terminal of `rows` x `columns`.
  std::unique_ptr<TerminalSession> Shell(const std::string& script, int rows = 25,
                                         int columns = 80) {
    std::string error;
    auto session = TerminalSession::Start({.argv = {"/bin/sh", "-c", script},
                                           .rows = rows,
                                           .columns = columns,
                                           .working_dir = dir_.path()},
                                          error);
    // A fatal ASSERT cannot be used in a function that returns a value, so each test checks the
    // returned pointer itself before using it.
    EXPECT_TRUE(session) << error;
    return session;
  }

  TempDir dir_;
};

TEST_F(TerminalSessionTest, TextLandsInItsCells) {
  // The escape sequences name the row first, Cell the column first: ESC [ 3 ; 5 H puts the "x" at
  // Cell(5, 3). The octal bytes 342 224 200 are U+2500 in UTF-8.
  auto term = Shell(R"(printf 'ab\033[3;5Hxy\033[2;79H\342\224\200Z')");
  ASSERT_TRUE(term);
  // Waiting for the exit also reads the output to its end, so the cells below are final.
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0));
  EXPECT_EQ(term->Cell(1, 1).text, "a");
  EXPECT_EQ(term->Cell(2, 1).text, "b");
  EXPECT_EQ(term->Cell(3, 1).text, " ");
  EXPECT_EQ(term->Cell(5, 3).text, "x");
  EXPECT_EQ(term->Cell(79, 2).text, "\u2500");
  EXPECT_EQ(term->Cell(80, 2).text, "Z");
  EXPECT_EQ(term->Cell(81, 2).text, "");
  EXPECT_EQ(term->RowText(3), "    xy" + std::string(74, ' '));
  // 25 rows are joined by 24 newlines: one after "ab", one after "Z", and 22 for the blank rows
  // below the third.
  EXPECT_EQ(term->ScreenText(),
            "ab\n" + std::string(78, ' ') + "\u2500Z\n    xy" + std::string(22, '\n'));
  EXPECT_EQ(term->CursorColumn(), 80);  // pending wrap after the last column
  EXPECT_EQ(term->CursorRow(), 2);
}

TEST_F(TerminalSessionTest, ColoursAndAttributesReadBack) {
  // Each letter is printed under its own attributes and lands in its own column of row 1. The last
  // sequence resets only the colours, so "d" keeps bold, blink and reverse from "a". Code 94 is
  // bright blue, index 8 + 4 = 12.
  auto term = Shell(R"(printf 'n\033[31mr\033[0m\033[37;40mw\033[0m\033[94;44mh\033[0m)"
                    R"(\033[38;5;200;48;5;17mi\033[0m\033[38;2;1;2;3mt\033[0m)"
                    R"(\033[1mb\033[0m\033[5mk\033[0m\033[7mv\033[0m\033[1;5;7;33ma\033[39;49md')");
  ASSERT_TRUE(term);
  ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0));
  struct Case {
    int column;
    const char* text;
    Colour foreground, background;
    bool bold, blink, reverse;
  };
  const Colour kDefault = Colour::Default();
  const Case cases[] = {
      {1, "n", kDefault, kDefault, false, false, false},
      {2, "r", Colour::Indexed(1), kDefault, false, false, false},
      // Explicit grey on black is not the terminal's default.
      {3, "w", Colour::Indexed(7), Colour::Indexed(0), false, false, false},
      {4, "h", Colour::Indexed(12), Colour::Indexed(4), false, false, false},
      {5, "i", Colour::Indexed(200), Colour::Indexed(17), false, false, false},
      {6, "t", Colour::Rgb(1, 2, 3), kDefault, false, false, false},
      {7, "b", kDefault, kDefault, true, false, false},
      {8, "k", kDefault, kDefault, false, true, false},
      {9, "v", kDefault, kDefault, false, false, true},
      {10, "a", Colour::Indexed(3), kDefault, true, true, true},
      {11, "d", kDefault, kDefault, true, true, true},
  };
  for (const Case& c : cases) {
    ScreenCell cell = term->Cell(c.column, 1);
    // Names the letter in a failure message, since the checks are the same for every case.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.foreground, c.foreground);
    EXPECT_EQ(cell.background, c.background);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.blink, c.blink);
    EXPECT_EQ(cell.reverse, c.reverse);
  }
}

TEST_F(TerminalSessionTest, AlternateScreenCursorAndTitle) {
  // Each read holds the script at one stage until the test sends Enter, so the screen can be
  // examined between the switches. The carriage return that Enter sends becomes a newline in the
  // pty's default mode, which completes the read.
  auto term = Shell(
      R"(printf 'main\033]2;the title\007'; read a; )"
      R"(printf '\033[?1049h\033[?25l\033[Halt'; read b; printf '\033[?1049l\033[?25h'; read c)");
  ASSERT_TRUE(term);
  ASSERT_TRUE(term->WaitForText("main"));
  EXPECT_FALSE(term->AltScreen());
  EXPECT_TRUE(term->CursorVisible());
  EXPECT_EQ(term->Title(), "the title");

  term->SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(term->WaitForText("alt")) << term->ScreenText();
  EXPECT_TRUE(term->AltScreen());
  EXPECT_FALSE(term->CursorVisible());
  EXPECT_EQ(term->RowText(1).substr(0, 4), "alt ");
  EXPECT_EQ(term->ScreenText().find("main"), std::string::npos);

  term->SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(term->WaitUntil([&] { return !term->AltScreen(); }));
  EXPECT_TRUE(term->CursorVisible());
  // The script prints "main" only once, so seeing it again shows that the first buffer was kept
  // and restored.
  EXPECT_EQ(term->RowText(1).substr(0, 4), "main");
  term->SendKey(VTERM_KEY_ENTER);
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0));
}

TEST_F(TerminalSessionTest, KeysArriveAsTheTerminalSendsThem) {
  // Raw mode passes each byte on unchanged and without waiting for a line. dd takes exactly the 13
  // bytes sent below: 3 for Up, 3 for F1, 1 for Escape, 1 for Ctrl-A, 2 for the accented letter, 2
  // raw and 1 for Enter.
  auto term = Shell("stty raw -echo; echo ready; dd bs=1 count=13 2>/dev/null | od -An -tx1");
  ASSERT_TRUE(term);
  // "ready" is printed after stty, so no key is sent while the pty would still translate it.
  ASSERT_TRUE(term->WaitForText("ready"));
  term->SendKey(VTERM_KEY_UP);
  term->SendKey(FunctionKey(1));
  term->SendKey(VTERM_KEY_ESCAPE);
  term->SendChar('a', VTERM_MOD_CTRL);
  term->SendText("\u00e9");
  term->SendBytes("\x1b[");
  term->SendKey(VTERM_KEY_ENTER);
  // Raw mode also turns off the carriage return added to a newline, so this line does not start at
  // column 1; the search accepts it anywhere on the row.
  ASSERT_TRUE(term->WaitForText("1b 5b 41 1b 4f 50 1b 01 c3 a9 1b 5b 0d")) << term->ScreenText();
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0));
}

TEST_F(TerminalSessionTest, AnswersWhatTheProgramAsksOfTheTerminal) {
  // Device status report: the cursor position comes back as ESC [ 5 ; 7 R.
  auto term = Shell(
      R"(stty raw -echo; printf '\033[5;7H\033[6n'; dd bs=1 count=6 2>/dev/null | od -An -c)");
  ASSERT_TRUE(term);
  // The test sends nothing: the emulator's reply goes out while this wait pumps. od -c shows the
  // escape byte as 033 and pads every byte to a fixed width.
  ASSERT_TRUE(term->WaitForText("033   [   5   ;   7   R")) << term->ScreenText();
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0));
}

TEST_F(TerminalSessionTest, ResizeReachesTheChild) {
  // The sleep runs in the background because a shell runs a trap only after its foreground command
  // has ended, whereas wait is interrupted by the signal.
  auto term = Shell("trap 'stty size; exit 4' WINCH; stty size; sleep 100 & wait", 20, 70);
  ASSERT_TRUE(term);
  ASSERT_TRUE(term->WaitForText("20 70"));
  term->Resize(30, 100);
  EXPECT_EQ(term->rows(), 30);
  EXPECT_EQ(term->columns(), 100);
  ASSERT_TRUE(term->WaitForText("30 100")) << term->ScreenText();
  // The sleep is still running when the shell exits with 4; CheckExited kills it with the process
  // group, which lets the pty's output end.
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(4));
  EXPECT_EQ(term->RowText(30).size(), 100u);
}

TEST_F(TerminalSessionTest, ExitCodesAndSignals) {
  struct Case {
    const char* script;
    ExitStatus status;
  };
  const Case cases[] = {
      {"exit 0", ExitStatus::Code(0)},
      {"exit 3", ExitStatus::Code(3)},
      {"exit 143", ExitStatus::Code(143)},  // not the same as a signal
      {"kill -TERM $$", ExitStatus::Signal(SIGTERM)},
  };
  for (const Case& c : cases) {
    auto term = Shell(c.script);
    ASSERT_TRUE(term);
    EXPECT_EQ(term->WaitExit(), c.status) << c.script;
    EXPECT_FALSE(term->WaitForText("never shown")) << c.script;  // ended: no long wait
  }

  // exec puts sleep in the shell's place, so the signal sent to the child's pid reaches sleep
  // itself.
  auto term = Shell("echo ready; exec sleep 100");
  ASSERT_TRUE(term);
  ASSERT_TRUE(term->WaitForText("ready"));
  EXPECT_EQ(term->WaitExit(std::chrono::milliseconds(50)), std::nullopt);
  term->SendSignal(SIGINT);
  EXPECT_EQ(term->WaitExit(), ExitStatus::Signal(SIGINT));
}

TEST_F(TerminalSessionTest, StandardErrorIsKeptApartFromTheScreen) {
  auto term = Shell("printf 'on screen'; printf 'to stderr\\n' >&2; printf 'more\\n' >&2");
  ASSERT_TRUE(term);
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0));
  // The nine characters of "on screen" and the newline that ends row 1 make ten.
  EXPECT_EQ(term->ScreenText().substr(0, 10), "on screen\n");
  EXPECT_EQ(term->ScreenText().find("stderr"), std::string::npos);
  EXPECT_EQ(term->Stderr(), "to stderr\nmore\n");
  EXPECT_EQ(term->Transcript(), "on screen");
}

TEST_F(TerminalSessionTest, EnvironmentAndWorkingFolder) {
  std::string error;
  auto term = TerminalSession::Start(
      {.argv = {"/bin/sh", "-c", "echo \"$TERM|$LC_ALL|$EXTRA|${COLUMNS-unset}\"; pwd"},
       .working_dir = dir_.path(),
       .env = {{"EXTRA", "x"}}},
      error);
  ASSERT_TRUE(term) << error;
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0));
  // The text has 29 characters; the two blanks after it show that nothing follows "unset".
  EXPECT_EQ(term->RowText(1).substr(0, 31), "tmux-256color|C.UTF-8|x|unset  ");
  // The child has ended, but the final screen is still searched once before the wait gives up.
  EXPECT_TRUE(term->WaitForText(dir_.path())) << term->ScreenText();
}

TEST_F(TerminalSessionTest, StartFailuresAreReported) {
  struct Case {
    SessionOptions options;
    const char* error;
  };
  const Case cases[] = {
      {{.argv = {"/nonexistent/program"}}, "cannot run /nonexistent/program: No such file"},
      {{.argv = {"/bin/true"}, .working_dir = "/nonexistent"}, "cannot change to /nonexistent"},
      {{.argv = {}}, "no program"},
  };
  // Only a part of each message is compared, which leaves out the rest of the system's error text.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(TerminalSession::Start(c.options, error), nullptr) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// True while `pid` runs; a killed process that waits to be reaped does not.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // No stat file means that the process is gone and already reaped.
  if (!std::getline(stat, line)) return false;
  // The program's name stands in parentheses and may itself contain one, so the last is the one to
  // look for. The state letter is two places on: in "123 (sh) S 1" the parenthesis is at 7 and the
  // "S" at 9.
  size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

TEST_F(TerminalSessionTest, DestructorEndsAHungChildAndWhatItStarted) {
  // Deaf to the polite signals, with a helper of its own in the background.
  auto term = Shell("trap '' TERM HUP INT; sleep 300 & echo $$ $! > pids; echo ready; wait");
  ASSERT_TRUE(term);
  ASSERT_TRUE(term->WaitForText("ready"));
  pid_t shell = 0, helper = 0;
  // The script writes the file before it prints "ready", so both numbers are there to read.
  std::ifstream(dir_.Sub("pids")) >> shell >> helper;
  ASSERT_GT(shell, 0);
  ASSERT_GT(helper, 0);
  // Both must be alive beforehand, or the checks after the reset would prove nothing.
  ASSERT_TRUE(Running(shell));
  ASSERT_TRUE(Running(helper));
  term.reset();
  // No wait is needed for the shell: the destructor returns only after reaping it.
  EXPECT_FALSE(Running(shell));
  // The helper is not ours to reap: give the kernel a moment to end it.
  for (int i = 0; i < 500 && Running(helper); ++i) {
    // 500 rounds of 10 ms allow the helper about five seconds, and the loop stops as soon as it is
    // gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(Running(helper));
}

}  // namespace
}  // namespace arpk::testing
