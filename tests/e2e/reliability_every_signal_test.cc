// arpk01 ended by each signal whose default action ends a process, in a
// terminal (the program's screen) and in key mode (standard output
// redirected, the terminal only read): the terminal's modes afterwards are
// the ones it had before (stty -a), the user's screen is back with the
// cursor shown and the keypad in its normal mode. A signal sent from
// outside ends the program with 128 + the signal; a fault's signal
// (SIGSEGV, SIGABRT, ...) kills it with that signal, as a core dump needs.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "e2e/reliability_fixture.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

bool IsFault(int sig) {
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    if (sig == fault) return true;
  }
  return false;
}

std::vector<int> EndingSignals() {
  return {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
          SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
          SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN,  SIGRTMAX};
}

TEST(EverySignalTest, RestoresTheTerminalInBothModes) {
  TempDir dir;
  std::filesystem::create_directory(dir.Sub("DATA"));
  WriteArticleFile(dir.Sub("DATA/D36_AART.XTR"), NumberedArticles(30, 10));
  for (bool key_mode : {false, true}) {
    for (int sig : EndingSignals()) {
      SCOPED_TRACE(std::string(key_mode ? "key mode, " : "screen mode, ") + strsignal(sig));
      std::filesystem::remove(dir.Sub("before"));
      std::filesystem::remove(dir.Sub("screens"));
      // The shell notes the modes, then becomes the program: its exit is
      // the program's own.
      std::string script = std::string("ulimit -c 0; stty -a > before; exec \"$0\"") +
                           (key_mode ? " > screens" : "");
      std::string error;
      auto term = TerminalSession::Start(
          {.argv = {"/bin/sh", "-c", script, kArpk01}, .working_dir = dir.path()}, error);
      ASSERT_TRUE(term) << error;
      // At the final wait, where nothing but the signal can end it.
      ASSERT_TRUE(key_mode ? term->WaitUntil([&] {
        return ReadWholeFile(dir.Sub("screens")).find("< press a key >") != std::string::npos;
      })
                           : term->WaitForText("< press a key >"))
          << term->ScreenText();
      term->SendSignal(sig);
      auto exit = term->WaitExit();
      ASSERT_TRUE(exit) << "still running after the signal";
      EXPECT_EQ(*exit, IsFault(sig) ? ExitStatus::Signal(sig) : ExitStatus::Code(128 + sig))
          << term->Stderr();

      EXPECT_EQ(term->Modes(), ReadWholeFile(dir.Sub("before")));
      EXPECT_FALSE(term->AltScreen());
      EXPECT_TRUE(term->CursorVisible());
      // The keypad left in its normal mode: the last switch is rmkx.
      const std::string& out = term->Transcript();
      size_t on = out.rfind("\033[?1h");
      if (on != std::string::npos) {
        EXPECT_NE(out.find("\033[?1l", on), std::string::npos) << "keypad left on";
      }
      EXPECT_EQ(term->Stderr(), "");
    }
  }
}

}  // namespace
}  // namespace arpk::testing
