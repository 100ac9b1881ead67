// arpk01 when its terminal goes away or is interrupted: a hang-up in the
// middle of a walk ends it at once with what was written kept, Ctrl+C ends
// it with 130 wherever it is, and a resize below 80 x 25 and back leaves
// the screen whole. The walks are run slowly (reliability_fixture.h) so
// the test can act in their middle.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "e2e/reliability_fixture.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

// Long enough that a walk run slowly is in its middle for many slices.
constexpr int kManyArticles = 200'000;
constexpr int kFlagEvery = 10;

class TerminalLossTest : public ::testing::Test {
 protected:
  // An article file of `count` articles, every tenth flagged.
  void MakeArticles(int count) {
    std::filesystem::create_directory(dir_.Sub("DATA"));
    rows_ = NumberedArticles(count, kFlagEvery);
    WriteArticleFile(dir_.Sub("DATA/D36_AART.XTR"), rows_);
  }

  // arpk01 in an 80 x 25 terminal, started from a shell that has printed
  // "marker" and that afterwards prints the terminal's modes (stty -a), so
  // a test can see that the screen and the modes came back.
  std::unique_ptr<TerminalSession> Start() {
    std::string error;
    auto term = TerminalSession::Start(
        {.argv = {"/bin/sh", "-c",
                  "trap '' INT; printf marker; \"$0\"; code=$?; echo; stty -a; exit $code",
                  kArpk01},
         .working_dir = dir_.path()},
        error);
    EXPECT_TRUE(term) << error;
    return term;
  }

  // The walk has begun and is far from its end.
  static bool MidWalk(const TerminalSession& term) {
    int total = CounterOnScreen(term, 20);
    return total > 0 && total < kManyArticles / 2;
  }

  // After the end: the user's screen is back, the cursor shows and the
  // line discipline is cooked again (echo, canonical input).
  static void ExpectTerminalRestored(const TerminalSession& term) {
    EXPECT_FALSE(term.AltScreen());
    EXPECT_TRUE(term.CursorVisible());
    std::string screen = term.ScreenText();
    EXPECT_EQ(screen.substr(0, 6), "marker") << screen;
    std::string modes = std::regex_replace(screen, std::regex("\n"), "");
    EXPECT_TRUE(std::regex_search(modes, std::regex("(^|[ ;])icanon( |$)"))) << screen;
    EXPECT_TRUE(std::regex_search(modes, std::regex("(^|[ ;])echo( |$)"))) << screen;
  }

  std::string PackList() const { return ReadWholeFile(dir_.Sub("D36PACK.TXT")); }
  std::string FullPackList() const { return PackListOf(FlaggedNumbers(rows_)); }

  TempDir dir_;
  std::vector<ArticleRow> rows_;
};

TEST_F(TerminalLossTest, AHangUpInTheMiddleOfAWalkEndsItAtOnceKeepingWhatWasWritten) {
  MakeArticles(kManyArticles);
  std::string error;
  // The program alone in the terminal: the hang-up reaches it, not a shell.
  auto term = TerminalSession::Start({.argv = {kArpk01}, .working_dir = dir_.path()}, error);
  ASSERT_TRUE(term) << error;
  ASSERT_TRUE(RunSlowlyUntil(*term, [&] { return MidWalk(*term); })) << term->ScreenText();

  term->HangUp();
  Resume(*term);
  auto exit = term->WaitExit(std::chrono::seconds(1));
  ASSERT_TRUE(exit) << "still running a second after the hang-up";
  EXPECT_EQ(*exit, ExitStatus::Code(128 + SIGHUP)) << term->Stderr();

  // Whole lines, each the next of the full list: what was written, kept.
  std::string list = PackList();
  EXPECT_EQ(list, FullPackList().substr(0, list.size()));
  EXPECT_EQ(list.size() % 8, 0u);
  EXPECT_LT(list.size(), FullPackList().size());
  EXPECT_EQ(ProcessesIn(dir_.path()), std::vector<pid_t>{});
}

TEST_F(TerminalLossTest, CtrlCEndsTheProgramWith130WhereverItIs) {
  enum class Where { kWalk, kAbortQuestion, kFinalWait };
  for (Where where : {Where::kWalk, Where::kAbortQuestion, Where::kFinalWait}) {
    SCOPED_TRACE(where == Where::kWalk            ? "during the walk"
                 : where == Where::kAbortQuestion ? "at the abort question"
                                                  : "at the final wait");
    std::filesystem::remove_all(dir_.Sub("DATA"));
    std::filesystem::remove(dir_.Sub("D36PACK.TXT"));
    MakeArticles(where == Where::kFinalWait ? 30 : kManyArticles);
    auto term = Start();
    ASSERT_TRUE(term);
    switch (where) {
      case Where::kWalk:
        ASSERT_TRUE(RunSlowlyUntil(*term, [&] { return MidWalk(*term); })) << term->ScreenText();
        term->SendChar('c', VTERM_MOD_CTRL);
        term->Pump();
        Resume(*term);
        break;
      case Where::kAbortQuestion:
        ASSERT_TRUE(RunSlowlyUntil(*term, [&] { return MidWalk(*term); })) << term->ScreenText();
        term->SendKey(VTERM_KEY_ESCAPE);
        Resume(*term);
        ASSERT_TRUE(term->WaitForText("Do you want to abort this program")) << term->ScreenText();
        term->SendChar('c', VTERM_MOD_CTRL);
        break;
      case Where::kFinalWait:
        ASSERT_TRUE(term->WaitForText("< press a key >")) << term->ScreenText();
        term->SendChar('c', VTERM_MOD_CTRL);
        break;
    }
    ASSERT_EQ(term->WaitExit(), ExitStatus::Code(130))
        << term->ScreenText() << "\nstderr: " << term->Stderr();
    ExpectTerminalRestored(*term);
    EXPECT_EQ(term->Stderr(), "");
    std::string list = PackList();
    EXPECT_EQ(list, FullPackList().substr(0, list.size()));
    if (where == Where::kFinalWait) {
      EXPECT_EQ(list, FullPackList());
    }
  }
}

TEST_F(TerminalLossTest, AResizeBelow80By25AndBackInTheMiddleOfAWalkLeavesTheScreenWhole) {
  MakeArticles(kManyArticles);
  auto term = Start();
  ASSERT_TRUE(term);
  ASSERT_TRUE(RunSlowlyUntil(*term, [&] { return MidWalk(*term); })) << term->ScreenText();

  term->Resize(20, 60);
  ASSERT_TRUE(RunSlowlyUntil(*term, [&] { return term->WaitForText("Terminal too small", {}); }))
      << term->ScreenText();
  term->Resize(25, 80);
  auto whole = [&] {
    return term->RowText(1).starts_with("ARPK01  ") &&
           term->RowText(1).find("Initialization program") != std::string::npos &&
           term->RowText(20).starts_with("Total records   -->") &&
           term->RowText(21).starts_with("PACK=J + MARK=J -->") &&
           term->ScreenText().find("Terminal too small") == std::string::npos;
  };
  ASSERT_TRUE(RunSlowlyUntil(*term, whole)) << term->ScreenText();
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";
  EXPECT_EQ(term->RowText(2), rule);
  EXPECT_EQ(term->RowText(22), rule);

  Resume(*term);
  ASSERT_TRUE(term->WaitForText("< press a key >")) << term->ScreenText();
  // The final screen's rows may reach the terminal in more than one read:
  // row 20 follows row 15.
  EXPECT_TRUE(term->WaitUntil([&] { return CounterOnScreen(*term, 20) == kManyArticles; }))
      << term->ScreenText();
  term->SendKey(VTERM_KEY_ENTER);
  ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->Stderr();
  ExpectTerminalRestored(*term);
  EXPECT_EQ(PackList(), FullPackList());
}

}  // namespace
}  // namespace arpk::testing
