// arpk01 sharing its folder: two runs at once each write a whole pack list,
// one after the other, and the list that stays is the second's, whole; a
// run that waits for the other's list still ends on Ctrl+C.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "e2e/reliability_fixture.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

constexpr int kArticles = 200'000;

TEST(ConcurrentUseTest, TwoRunsInOneFolderLeaveTheSecondsPackListWhole) {
  TempDir dir;
  std::filesystem::create_directory(dir.Sub("DATA"));
  const std::string file = dir.Sub("DATA/D36_AART.XTR");
  std::vector<ArticleRow> rows = NumberedArticles(kArticles, 2);
  WriteArticleFile(file, rows);

  // The first run walks slowly until it has written part of its list.
  std::string error;
  auto first = TerminalSession::Start({.argv = {kArpk01}, .working_dir = dir.path()}, error);
  ASSERT_TRUE(first) << error;
  ASSERT_TRUE(RunSlowlyUntil(*first, [&] {
    return std::filesystem::exists(dir.Sub("D36PACK.TXT")) &&
           std::filesystem::file_size(dir.Sub("D36PACK.TXT")) > 0 &&
           CounterOnScreen(*first, 20) < kArticles / 2;
  })) << first->ScreenText();

  // Meanwhile the file loses most of its flagged articles, and a second run
  // starts: its list is much shorter than the first's.
  ASSERT_EQ(RunSql(file, "DELETE FROM records WHERE key > 1000"), "");
  std::vector<ArticleRow> left(rows.begin(), rows.begin() + 1000);
  // Plain: its input at its end answers every wait as Enter.
  auto second = std::async(std::launch::async, [&] {
    return RunCommand({kArpk01}, dir.path(), {}, std::chrono::seconds(60));
  });

  // Both finish.
  Resume(*first);
  ASSERT_TRUE(first->WaitForText("< press a key >", std::chrono::seconds(60)))
      << first->ScreenText();
  EXPECT_EQ(CounterOnScreen(*first, 20), kArticles);
  first->SendKey(VTERM_KEY_ENTER);
  EXPECT_EQ(first->WaitExit(), ExitStatus::Code(0)) << first->Stderr();
  CommandResult run = second.get();
  EXPECT_EQ(run.status, ExitStatus::Code(0)) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Total records   -->    1000\n"), std::string::npos) << run.out;

  EXPECT_EQ(ReadWholeFile(dir.Sub("D36PACK.TXT")), PackListOf(FlaggedNumbers(left)));
}

TEST(ConcurrentUseTest, ARunWaitingForTheOthersPackListEndsOnCtrlC) {
  TempDir dir;
  std::filesystem::create_directory(dir.Sub("DATA"));
  std::vector<ArticleRow> rows = NumberedArticles(kArticles, 2);
  WriteArticleFile(dir.Sub("DATA/D36_AART.XTR"), rows);
  std::string error;
  auto first = TerminalSession::Start({.argv = {kArpk01}, .working_dir = dir.path()}, error);
  ASSERT_TRUE(first) << error;
  ASSERT_TRUE(RunSlowlyUntil(*first, [&] { return CounterOnScreen(*first, 20) > 0; }))
      << first->ScreenText();

  auto second = TerminalSession::Start({.argv = {kArpk01}, .working_dir = dir.path()}, error);
  ASSERT_TRUE(second) << error;
  ASSERT_TRUE(second->WaitForText("PACK=J + MARK=J -->")) << second->ScreenText();
  second->SendChar('c', VTERM_MOD_CTRL);
  EXPECT_EQ(second->WaitExit(), ExitStatus::Code(130)) << second->Stderr();
  EXPECT_FALSE(second->AltScreen());

  Resume(*first);
  ASSERT_TRUE(first->WaitForText("< press a key >", std::chrono::seconds(60)))
      << first->ScreenText();
  first->SendKey(VTERM_KEY_ENTER);
  EXPECT_EQ(first->WaitExit(), ExitStatus::Code(0)) << first->Stderr();
  EXPECT_EQ(ReadWholeFile(dir.Sub("D36PACK.TXT")), PackListOf(FlaggedNumbers(rows)));
}

}  // namespace
}  // namespace arpk::testing
