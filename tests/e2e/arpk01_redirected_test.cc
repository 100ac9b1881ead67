// arpk01 with its output redirected while the keyboard is a terminal
// (arpk01 > out.txt, arpk01 | tee log): the screens go out as text, the
// keys are read as keys (Enter ends the final wait, nothing is echoed),
// and the terminal has its modes back at the end, whichever way the
// program ends; a standard error that is the terminal is told once that
// the screens go elsewhere. Each run is a shell script in the terminal;
// `stty -g` before and after shows the modes.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/article_fixtures.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

// Runs `script` (with $0 the program) in an 80 x 25 terminal in `dir`.
std::unique_ptr<TerminalSession> StartScript(const TempDir& dir, const std::string& script) {
  std::string error;
  auto term = TerminalSession::Start(
      {.argv = {"/bin/sh", "-c", script, kArpk01}, .working_dir = dir.path()}, error);
  EXPECT_TRUE(term) << error;
  return term;
}

// Waits until the file `name` in `dir` holds `text`.
bool WaitForFile(TerminalSession& term, const TempDir& dir, const std::string& name,
                 const std::string& text) {
  return term.WaitUntil(
      [&] { return ReadBytes(dir.Sub(name)).value_or("").find(text) != std::string::npos; });
}

void ExpectModesBack(const TempDir& dir) {
  std::optional<std::string> before = ReadBytes(dir.Sub("before"));
  ASSERT_TRUE(before);
  EXPECT_EQ(ReadBytes(dir.Sub("after")), before) << "the terminal's modes were not given back";
}

TEST(Arpk01RedirectedTest, TheKeyboardIsReadAsKeysAndGivenBack) {
  struct Case {
    const char* what;
    const char* script;
    const char* keys;  // at the final wait
    const char* exit_code;
  };
  const Case cases[] = {
      {"output to a file, Enter",
       "stty -g > before; \"$0\" > out.txt; echo $? > rc; stty -g > after", "\r", "0\n"},
      {"output through a pipe, Enter",
       "stty -g > before; { \"$0\"; echo $? > rc; } | cat > out.txt; stty -g > after", "\r", "0\n"},
      {"output to a file, Ctrl+J refused, then Enter",
       "stty -g > before; \"$0\" > out.txt; echo $? > rc; stty -g > after", "\n\r", "0\n"},
      {"output to a file, Ctrl+C",
       "trap : INT; stty -g > before; \"$0\" > out.txt; echo $? > rc; stty -g > after", "\x03",
       "130\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir.Sub("DATA"));
    auto term = StartScript(dir, c.script);
    ASSERT_TRUE(term);
    ASSERT_TRUE(WaitForFile(*term, dir, "out.txt", "< press a key >"))
        << ReadBytes(dir.Sub("out.txt")).value_or("");
    term->SendBytes(c.keys);
    ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->Stderr();
    EXPECT_EQ(ReadBytes(dir.Sub("rc")), c.exit_code);
    ExpectModesBack(dir);
    EXPECT_EQ(term->Transcript(), "") << "echoed on the terminal";
    std::optional<std::string> out = ReadBytes(dir.Sub("out.txt"));
    ASSERT_TRUE(out);
    // A signal ends the program at once: the last screen is written only on
    // an orderly end.
    EXPECT_EQ(out->find("(end) ===") != std::string::npos, std::string(c.exit_code) == "0\n")
        << *out;
    EXPECT_TRUE(std::filesystem::exists(dir.Sub("D36PACK.TXT")));
  }
}

TEST(Arpk01RedirectedTest, AFailureLeavesItsKeyForTheShellAndTheModesBack) {
  TempDir dir;  // no DATA folder: the create fails
  auto term = StartScript(dir,
                          "stty -g > before; \"$0\" > out.txt; echo $? > rc; stty -g > after; "
                          "read -r k; echo \"got:$k\"");
  ASSERT_TRUE(term);
  ASSERT_TRUE(WaitForFile(*term, dir, "out.txt", "Error creating D36 file. Status = 12"));
  term->SendText("x");
  ASSERT_TRUE(WaitForFile(*term, dir, "after", "\n")) << term->Stderr();
  EXPECT_EQ(ReadBytes(dir.Sub("rc")), "2\n");
  ExpectModesBack(dir);
  // The shell reads on, in line mode again: the key, then the line's end.
  term->SendKey(VTERM_KEY_ENTER);
  EXPECT_TRUE(term->WaitForText("got:x")) << term->ScreenText();
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0));
}

// Typed at a prompt with the output redirected, the terminal stays blank:
// standard error, when it is the terminal, says where the screens go and
// that Enter ends the program, once; elsewhere, or with keys from a pipe,
// nothing is said.
TEST(Arpk01RedirectedTest, AKeyboardWithoutTheScreensIsToldWhereTheyGo) {
  const std::string notice =
      "arpk01: the screens go to standard output; Enter ends the program when done";
  struct Case {
    const char* what;
    const char* script;
    bool keys;  // the keyboard is the terminal: Enter ends the final wait
    bool told;
  };
  const Case cases[] = {
      {"standard error the terminal", "\"$0\" > out.txt 2>/dev/tty; echo $? > rc", true, true},
      {"standard error to a file", "\"$0\" > out.txt 2>err.txt; echo $? > rc", true, false},
      {"keys from a pipe", "printf '\\r' | \"$0\" > out.txt 2>/dev/tty; echo $? > rc", false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir.Sub("DATA"));
    auto term = StartScript(dir, c.script);
    ASSERT_TRUE(term);
    if (c.keys) {
      ASSERT_TRUE(WaitForFile(*term, dir, "out.txt", "< press a key >"))
          << ReadBytes(dir.Sub("out.txt")).value_or("");
      term->SendKey(VTERM_KEY_ENTER);
    }
    ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->Stderr();
    EXPECT_EQ(ReadBytes(dir.Sub("rc")), "0\n");
    EXPECT_EQ(term->Transcript(), c.told ? notice + "\r\n" : "");
    EXPECT_EQ(ReadBytes(dir.Sub("err.txt")).value_or(""), "");
  }
}

// A shell that had the terminal while the program was stopped set its own
// modes; going on, the program takes key mode again.
TEST(Arpk01RedirectedTest, GoingOnAfterAStopTakesKeyModeAgain) {
  TempDir dir;
  std::filesystem::create_directory(dir.Sub("DATA"));
  auto term = StartScript(
      dir,
      "stty -g > before; \"$0\" > out.txt < /dev/tty & pid=$!; "
      "until grep -q 'press a key' out.txt 2>/dev/null; do sleep 0.02; done; "
      "stty sane; stty -g > shell; kill -CONT $pid; "
      "until [ \"$(stty -g)\" != \"$(cat shell)\" ]; do sleep 0.02; done; echo going-on; "
      "wait $pid; echo $? > rc; stty -g > after");
  ASSERT_TRUE(term);
  ASSERT_TRUE(term->WaitForText("going-on")) << ReadBytes(dir.Sub("out.txt")).value_or("");
  term->SendKey(VTERM_KEY_ENTER);
  ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->Stderr();
  EXPECT_EQ(ReadBytes(dir.Sub("rc")), "0\n");
  ExpectModesBack(dir);
}

}  // namespace
}  // namespace arpk::testing
