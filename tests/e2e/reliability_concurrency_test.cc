// arpk01 sharing its folder and its article file: an import into the file
// while a walk runs (either one started first) troubles neither, two runs
// at once each write a whole pack list, one after the other, and the list
// that stays is the second's, whole; a run that waits for the other's list
// still ends on Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "e2e/reliability_fixture.h"
#include "e2e/spawned_program.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

constexpr int kArticles = 200'000;

// The article numbers of a pack list, in its order; every line whole.
std::vector<double> PackListNumbers(const std::string& list) {
  std::vector<double> numbers;
  std::istringstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_TRUE(line.ends_with("\r")) << line;
    numbers.push_back(std::stod(line));
  }
  return numbers;
}

// Expects the pack list in `dir` to be in strictly ascending order and to
// hold only numbers from `flagged`.
void ExpectOrderedAndFlagged(const std::string& dir, const std::set<double>& flagged) {
  std::vector<double> numbers = PackListNumbers(ReadWholeFile(dir + "/D36PACK.TXT"));
  EXPECT_FALSE(numbers.empty());
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      ASSERT_LT(numbers[i - 1], numbers[i]) << "line " << i + 1;
    }
    ASSERT_TRUE(flagged.count(numbers[i])) << numbers[i] << " was never flagged";
  }
}

// The CSV of `count` more articles, between and after the walk's: x.5 for
// x from 0, every other one flagged.
std::string MoreArticlesCsv(int count, std::set<double>& flagged) {
  std::string csv = "article_number,pack,mark\n";
  for (int i = 0; i < count; ++i) {
    double n = i * 3 + 0.5;
    bool flag = i % 2 == 0;
    if (flag) flagged.insert(n);
    csv += std::to_string(n) + (flag ? ",J,J\n" : ",J,N\n");
  }
  return csv;
}

TEST(ConcurrentUseTest, AnImportIntoTheFileWhileAWalkRunsTroublesNeither) {
  TempDir dir, outside;
  std::filesystem::create_directory(dir.Sub("DATA"));
  std::vector<ArticleRow> rows = NumberedArticles(kArticles, 2);
  WriteArticleFile(dir.Sub("DATA/D36_AART.XTR"), rows);
  std::set<double> flagged;
  for (double n : FlaggedNumbers(rows)) flagged.insert(n);
  ASSERT_TRUE(WriteBytes(outside.Sub("more.csv"), MoreArticlesCsv(100'000, flagged)));
  const std::vector<std::string> import = {kArtfile, "import", outside.Sub("more.csv")};

  // The walk first: the import runs to its end in the middle of the walk.
  std::string error;
  auto walk = TerminalSession::Start({.argv = {kArpk01}, .working_dir = dir.path()}, error);
  ASSERT_TRUE(walk) << error;
  ASSERT_TRUE(RunSlowlyUntil(*walk, [&] {
    int total = CounterOnScreen(*walk, 20);
    return total > 0 && total < kArticles / 2;
  })) << walk->ScreenText();
  CommandResult imported = RunCommand(import, dir.path(), {}, std::chrono::seconds(60));
  EXPECT_EQ(imported.status, ExitStatus::Code(0)) << imported.err;
  Resume(*walk);
  ASSERT_TRUE(walk->WaitForText("< press a key >", std::chrono::seconds(60))) << walk->ScreenText();
  EXPECT_EQ(walk->RowText(22).find("Error"), std::string::npos) << walk->RowText(22);
  walk->SendKey(VTERM_KEY_ENTER);
  EXPECT_EQ(walk->WaitExit(), ExitStatus::Code(0)) << walk->Stderr();
  EXPECT_EQ(walk->Stderr(), "");
  ExpectOrderedAndFlagged(dir.path(), flagged);

  // The import first: stopped in the middle of its writing while a whole
  // walk runs, then let go.
  WriteArticleFile(dir.Sub("DATA/D36_AART.XTR"), rows);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null, 0);
  SpawnedProgram writer({kArtfile, "import", import[2]}, dir.path(), {null, null, STDERR_FILENO});
  close(null);
  ASSERT_TRUE(writer.started());
  const std::string log = dir.Sub("DATA/D36_AART.XTR-wal");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::error_code ec;
  while (std::chrono::steady_clock::now() < deadline &&
         !(std::filesystem::file_size(log, ec) > (1u << 20) && !ec)) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  writer.Signal(SIGSTOP);
  CommandResult plain = RunCommand({kArpk01}, dir.path(), {}, std::chrono::seconds(60));
  EXPECT_EQ(plain.status, ExitStatus::Code(0)) << plain.err;
  EXPECT_EQ(plain.err, "");
  ExpectOrderedAndFlagged(dir.path(), flagged);
  writer.Signal(SIGCONT);
  EXPECT_EQ(writer.WaitExit(std::chrono::seconds(60)), ExitStatus::Code(0));
}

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
  // The final screen's rows may reach the terminal in more than one read:
  // row 20 follows row 15.
  EXPECT_TRUE(first->WaitUntil([&] { return CounterOnScreen(*first, 20) == kArticles; }))
      << first->ScreenText();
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
