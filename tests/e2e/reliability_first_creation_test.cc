// The first run in a suite folder whose article file is missing, with
// others starting at the same moment: two or three arpk01 each end well on
// one complete file, and ten imports of different articles into the
// missing file all succeed, waiting their turn, the file holding all of
// them. And a file whose first record is not as long as the file says is
// refused at open.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <latch>
#include <set>
#include <sstream>

#include "e2e/reliability_fixture.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

// Runs every argv at once in `dir`, started together.
std::vector<CommandResult> RunTogether(const std::vector<std::vector<std::string>>& argvs,
                                       const std::string& dir) {
  std::latch ready(static_cast<std::ptrdiff_t>(argvs.size()));
  std::vector<std::future<CommandResult>> runs;
  for (const auto& argv : argvs) {
    runs.push_back(std::async(std::launch::async, [&, argv] {
      ready.arrive_and_wait();
      return RunCommand(argv, dir, {}, Duration(30'000));
    }));
  }
  std::vector<CommandResult> results;
  for (auto& run : runs) results.push_back(run.get());
  return results;
}

// Names in DATA that are not the article file, its log or its index.
std::vector<std::string> Strays(const std::string& data) {
  std::vector<std::string> strays;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    std::string name = entry.path().filename().string();
    if (name != "D36_AART.XTR" && name != "D36_AART.XTR-wal" && name != "D36_AART.XTR-shm")
      strays.push_back(name);
  }
  return strays;
}

TEST(FirstCreationTest, RunsStartedTogetherOnAMissingFileAllEndWell) {
  constexpr int kTrials = 20;
  for (int programs : {2, 3}) {
    for (int trial = 0; trial < kTrials; ++trial) {
      SCOPED_TRACE(std::to_string(programs) + " runs, trial " + std::to_string(trial));
      TempDir dir;
      std::filesystem::create_directory(dir.Sub("DATA"));
      std::vector<CommandResult> results =
          RunTogether(std::vector<std::vector<std::string>>(programs, {kArpk01}), dir.path());
      for (const CommandResult& r : results) {
        EXPECT_EQ(r.status, ExitStatus::Code(0)) << Describe(r);
        EXPECT_EQ(r.err, "");
      }
      CommandResult stat = RunCommand({kArtfile, "stat"}, dir.path());
      EXPECT_EQ(stat.status, ExitStatus::Code(0)) << Describe(stat);
      EXPECT_NE(stat.out.find("records: 0\n"), std::string::npos) << stat.out;
      EXPECT_EQ(Strays(dir.Sub("DATA")), std::vector<std::string>{});
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(FirstCreationTest, ImportsStartedTogetherIntoAMissingFileAllSucceed) {
  constexpr int kImports = 10, kRows = 300;
  TempDir dir, outside;
  std::set<int> expected;
  std::vector<std::vector<std::string>> argvs;
  for (int i = 0; i < kImports; ++i) {
    std::string csv = "article_number,pack,mark\n";
    for (int row = 1; row <= kRows; ++row) {
      int number = i * 1000 + row;
      expected.insert(number);
      csv += std::to_string(number) + ",J,J\n";
    }
    std::string name = outside.Sub("in" + std::to_string(i) + ".csv");
    ASSERT_TRUE(WriteBytes(name, csv));
    argvs.push_back({kArtfile, "import", name});
  }
  std::vector<CommandResult> results = RunTogether(argvs, dir.path());
  for (int i = 0; i < kImports; ++i) {
    EXPECT_EQ(results[i].status, ExitStatus::Code(0))
        << "import " << i << ": " << Describe(results[i]);
    EXPECT_EQ(results[i].out, "imported " + std::to_string(kRows) + " records into " +
                                  dir.Sub("DATA/D36_AART.XTR") + "\n");
  }

  CommandResult exported = RunCommand({kArtfile, "export"}, dir.path());
  ASSERT_EQ(exported.status, ExitStatus::Code(0)) << Describe(exported);
  std::istringstream lines(exported.out);
  std::string line;
  std::getline(lines, line);  // the header
  std::vector<int> numbers;
  while (std::getline(lines, line)) {
    std::string number = line.substr(line.find(',') + 1);
    numbers.push_back(std::stoi(number.substr(0, number.find(','))));
  }
  EXPECT_EQ(numbers, std::vector<int>(expected.begin(), expected.end()));
  EXPECT_EQ(Strays(dir.Sub("DATA")), std::vector<std::string>{});
}

TEST(FirstCreationTest, OfTwoImportsOfTheSameRowsIntoAMissingFileOneStoresThemAndOneSaysSo) {
  TempDir dir, outside;
  std::string csv = "article_number,pack,mark\n";
  for (int n = 1; n <= 20'000; ++n) csv += std::to_string(n) + ",J,J\n";
  ASSERT_TRUE(WriteBytes(outside.Sub("in.csv"), csv));
  const std::vector<std::string> argv = {kArtfile, "import", outside.Sub("in.csv")};
  std::vector<CommandResult> results = RunTogether({argv, argv}, dir.path());
  // Whichever lost, at the start or at the placement, says the numbers are
  // in the file, and nothing of it calls the file empty.
  int stored = 0;
  for (const CommandResult& r : results) {
    if (r.status == ExitStatus::Code(0)) {
      ++stored;
      continue;
    }
    EXPECT_EQ(r.status, ExitStatus::Code(1)) << Describe(r);
    EXPECT_NE(r.err.find("duplicate article number 1 (already in the file)"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("empty"), std::string::npos) << r.err;
  }
  EXPECT_EQ(stored, 1);
  CommandResult stat = RunCommand({kArtfile, "stat"}, dir.path());
  EXPECT_NE(stat.out.find("records: 20000\n"), std::string::npos) << stat.out;
  EXPECT_EQ(Strays(dir.Sub("DATA")), std::vector<std::string>{});
}

TEST(FirstCreationTest, AFileWhoseFirstRecordIsShortIsRefusedAtOpen) {
  TempDir dir;
  std::filesystem::create_directory(dir.Sub("DATA"));
  const std::string file = dir.Sub("DATA/D36_AART.XTR");
  std::vector<ArticleRow> rows = NumberedArticles(3, 1);
  rows[0].data.resize(100);
  WriteArticleFile(file, rows);
  const std::string before = ReadWholeFile(file);

  CommandResult run = RunCommand({kArpk01}, dir.path());
  EXPECT_EQ(run.status, ExitStatus::Code(2)) << Describe(run);
  EXPECT_EQ(run.err, "Error opening D36 file. Status = 2: DATA/D36_AART.XTR: I/O error\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("D36PACK.TXT")));
  EXPECT_EQ(ReadWholeFile(file), before);
}

}  // namespace
}  // namespace arpk::testing
