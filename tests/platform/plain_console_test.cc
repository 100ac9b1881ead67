// The plain console end to end over a pipe: keys in, screens out, the end
// of input, KeyPressed, and failing standard input and output.
#include "platform/console/plain_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console/run.h"
#include "platform/dos/program_end.h"
#include "platform/host/signals.h"
#include "support/program_end_of.h"

namespace arpk {
namespace {

class PlainConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    keys_in_ = fds[0];
    keys_ = fds[1];
    output_ = memfd_create("screens", 0);
    ASSERT_GE(output_, 0);
    console_ = MakePlainConsole(keys_in_, output_);
  }
  void TearDown() override {
    console_.reset();
    for (int fd : {keys_in_, keys_, output_}) {
      if (fd >= 0) close(fd);
    }
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(keys_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void EndInput() {
    close(keys_);
    keys_ = -1;
  }

  // Everything written to standard output so far.
  std::string Output() const {
    std::string out;
    char buf[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(output_, buf, sizeof buf, at)) > 0; at += n) out.append(buf, n);
    return out;
  }
  // The screens written, each as its header line and 25 rows.
  struct Screen {
    std::string header;
    std::vector<std::string> rows;
  };
  std::vector<Screen> Screens() const {
    std::vector<Screen> screens;
    std::string out = Output();
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      std::string line = out.substr(at, end - at);
      at = end + 1;
      if (line.rfind("=== screen ", 0) == 0) {
        screens.push_back({line, {}});
      } else {
        EXPECT_FALSE(screens.empty()) << "text before the first header: " << line;
        if (!screens.empty()) screens.back().rows.push_back(line);
      }
    }
    for (const Screen& s : screens) EXPECT_EQ(s.rows.size(), 25u) << s.header;
    return screens;
  }

  int keys_in_ = -1;
  int keys_ = -1;
  int output_ = -1;
  std::unique_ptr<Console> console_;
};

TEST_F(PlainConsoleTest, EveryWaitForAKeyShowsTheScreen) {
  console_->screen().Write("Name: ");
  Type("ab\r");
  EXPECT_EQ(console_->ReadLine(), "ab");

  auto screens = Screens();
  ASSERT_EQ(screens.size(), 3u);  // one wait for each key
  EXPECT_EQ(screens[0].header, "=== screen 1 ===");
  EXPECT_EQ(screens[0].rows[0], "Name:");  // trailing blanks dropped
  EXPECT_EQ(screens[1].rows[0], "Name: a");
  EXPECT_EQ(screens[2].header, "=== screen 3 ===");
  EXPECT_EQ(screens[2].rows[0], "Name: ab");
  EXPECT_EQ(screens[2].rows[1], "");
}

TEST_F(PlainConsoleTest, ScreenIsCodePage437AsUtf8WithoutControls) {
  ScreenBuffer& s = console_->screen();
  s.GotoXY(1, 2);
  s.Write(std::string(3, '\xC4'));
  s.GotoXY(1, 3);
  s.Write("\x84\x01\x1B");  // a control code stored in a cell shows as its glyph
  s.GotoXY(79, 25);         // (80, 25 would scroll)
  s.WriteChar('Z');
  Type("x");
  console_->WaitForKey();

  auto screens = Screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].rows[1], "\u2500\u2500\u2500");
  EXPECT_EQ(screens[0].rows[2], "\u00E4\u263A\u2190");
  EXPECT_EQ(screens[0].rows[24], std::string(78, ' ') + "Z");
  EXPECT_EQ(Output().find('\x1B'), std::string::npos);
}

TEST_F(PlainConsoleTest, KeysAreDecodedFromUtf8AndEscapeAloneIsEsc) {
  Type("\xC3\xA4\x7F\x1B");
  EXPECT_EQ(console_->ReadKey(), 0x84);  // a-umlaut in code page 437
  EXPECT_EQ(console_->ReadKey(), 8);     // DEL is Backspace
  EXPECT_EQ(console_->ReadKey(), 27);    // nothing follows: a lone Esc
  Type(
      "\xFF"
      "q");  // not UTF-8: refused, not typed
  EXPECT_EQ(console_->ReadKey(), 'q');
}

TEST_F(PlainConsoleTest, KeyPressedSeesAWaitingKeyWithoutShowingTheScreen) {
  Type("x");
  EXPECT_TRUE(console_->KeyPressed());
  EXPECT_TRUE(console_->KeyPressed());  // still waiting: not read yet
  EXPECT_EQ(console_->ReadKey(), 'x');  // had no need to wait
  EXPECT_TRUE(Screens().empty());
}

// Input waiting from the start, as from a file: each check of a walk that
// runs faster than the console's polling takes the next key.
TEST_F(PlainConsoleTest, EachCheckTakesTheNextKeyTypedAhead) {
  std::string ahead;
  for (int i = 0; i < 200; ++i) ahead += static_cast<char>('a' + i % 26);
  Type(ahead);
  for (char expected : ahead) {
    ASSERT_TRUE(console_->KeyPressed()) << "before " << expected;
    ASSERT_EQ(console_->ReadKey(), expected);
  }
  EXPECT_FALSE(console_->KeyPressed());  // nothing more waiting, and no wait
}

TEST_F(PlainConsoleTest, EscRightBehindAKeyIsSeenByTheNextCheck) {
  Type("a\x1b");
  EndInput();
  ASSERT_TRUE(console_->KeyPressed());
  EXPECT_EQ(console_->ReadKey(), 'a');
  ASSERT_TRUE(console_->KeyPressed());
  EXPECT_EQ(console_->ReadKey(), 27);
}

TEST_F(PlainConsoleTest, KeyPressedDoesNotBlock) {
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(console_->KeyPressed());
  EXPECT_TRUE(Screens().empty());
}

TEST_F(PlainConsoleTest, AtTheEndOfInputEveryWaitEndsAsEnter) {
  Type("a");
  EndInput();
  EXPECT_EQ(console_->ReadKey(), 'a');
  EXPECT_EQ(console_->ReadKey(), 13);
  EXPECT_EQ(console_->ReadKey(), 13);
  console_->WaitForKey();
  EXPECT_EQ(console_->ReadLine(), "");
  EXPECT_FALSE(console_->KeyPressed());  // no key counts as waiting
  EXPECT_EQ(Screens().size(), 5u);       // each wait still shows the screen
}

// `arpk01 < /dev/null`: the walk polls no input any more, yet a signal
// still ends it at the next poll. In a child: the signal is the process's.
TEST_F(PlainConsoleTest, ASignalEndsTheWalkAfterTheEndOfInput) {
  EndInput();
  pid_t pid = fork();
  if (pid == 0) {
    InstallSignalHandlers();
    console_->ReadKey();  // meets the end of input
    raise(SIGTERM);
    std::optional<ProgramEnd> end = testing::ProgramEndOf([&] {
      for (int i = 0; i < 1000; ++i) console_->KeyPressed();
    });
    _exit(end ? end->exit_code : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

TEST_F(PlainConsoleTest, EscapeCutOffByTheEndOfInputIsEsc) {
  Type("\x1B");
  EndInput();
  EXPECT_EQ(console_->ReadKey(), 27);
  EXPECT_EQ(console_->ReadKey(), 13);
}

TEST_F(PlainConsoleTest, FinishShowsTheLastScreenOnce) {
  EndInput();
  console_->screen().Write("bye");
  console_->Finish();
  console_->Finish();
  console_->Restore();
  auto screens = Screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].header, "=== screen 1 (end) ===");
  EXPECT_EQ(screens[0].rows[0], "bye");
}

TEST_F(PlainConsoleTest, FailedWriteIsRuntimeError160) {
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads the output
  auto console = MakePlainConsole(keys_in_, fds[1]);
  std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { console->WaitForKey(); });
  ASSERT_TRUE(end) << "the write did not fail";
  EXPECT_EQ(end->exit_code, 160);
  EXPECT_EQ(end->screen_report, "Runtime error 160");
  EXPECT_NE(end->error_text.find("standard output"), std::string::npos) << end->error_text;
  console->Finish();  // does not write again, does not throw
  close(fds[1]);
}

// `arpk01 | head -1`: the reader has gone by the last screen. That is a
// failure, whatever the program's end had been; an earlier failure keeps
// its own number.
TEST_F(PlainConsoleTest, ALastScreenNoOneReadsIsRuntimeError160) {
  signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* what;
    int end_code;
    int expected;
  };
  for (const Case& c : {Case{"a normal end", 0, 160}, Case{"a confirmed abort", 1, 160},
                        Case{"a failed pack list", 101, 101}}) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    auto console = MakePlainConsole(keys_in_, fds[1]);
    int code = RunToEnd(*console, [&] {
      if (c.end_code >= 100) RuntimeError(c.end_code, "D36PACK.TXT: No space left on device");
      EndProgram(c.end_code);
    });
    EXPECT_EQ(code, c.expected);
    close(fds[1]);
  }
}

TEST_F(PlainConsoleTest, UnreadableInputIsRuntimeError161) {
  int folder = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  auto console = MakePlainConsole(folder, output_);
  std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { console->ReadKey(); });
  ASSERT_TRUE(end) << "the read did not fail";
  EXPECT_EQ(end->exit_code, 161);
  EXPECT_NE(end->error_text.find("standard input"), std::string::npos) << end->error_text;
  close(folder);
}

}  // namespace
}  // namespace arpk
