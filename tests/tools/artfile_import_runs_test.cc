// artfile import of an input larger than one sorted run: the runs wait in
// temporary data and are merged, which must store exactly what one run
// stores, name the same duplicate whatever the run size, leave nothing in
// the temporary folder, and fail cleanly (the article file as it was) when
// the temporary data cannot be made or written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "support/temp_dir.h"
#include "tools/artfile/sorted_runs.h"
#include "tools/artfile_run.h"

namespace arpk {
namespace {

namespace fs = std::filesystem;
using Result = testing::ArtfileResult;
using testing::ReadFileBytes;

class ImportRunsTest : public ::testing::Test {
 protected:
  ArticleLocation At(const std::string& name) const {
    return testing::LocalArticleFile(dir_, name);
  }
  Result Import(const std::string& name, const std::string& csv, size_t run_rows,
                const std::string& folder = "") {
    return testing::ImportCsv(
        At(name), csv,
        {.run_rows = run_rows, .temp_folder = folder.empty() ? temp_.path() : folder});
  }
  std::string Dump(const std::string& name) const {
    Result r = testing::RunArtfileIn(dir_.path(), {"--file", dir_.Sub(name), "dump"});
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
  }
  bool TempFolderEmpty() const { return fs::is_empty(temp_.path()); }

  testing::TempDir dir_;
  testing::TempDir temp_;  // the temporary data's folder
};

// Article numbers 1 to `count` in a scattered order, with a second column.
std::string ScatteredCsv(int count) {
  std::string csv = "article_number,num_12,text_68\n";
  for (int i = 0; i < count; ++i) {
    const int n = (i * 37) % count + 1;
    csv += std::to_string(n) + "," + std::to_string(n * 3) + ",T" + std::to_string(i) + "\n";
  }
  return csv;
}

TEST_F(ImportRunsTest, RunsOfAnySizeStoreWhatOneRunStores) {
  const std::string csv = ScatteredCsv(101);
  ASSERT_EQ(Import("one.xtr", csv, 1000).code, 0);
  const std::string dump = Dump("one.xtr");
  // Each record: a line naming it, 7 of bytes, a blank line between.
  ASSERT_EQ(std::count(dump.begin(), dump.end(), '\n'), 101 * 8 + 100);
  for (size_t run_rows : {1, 2, 7, 100, 101}) {
    SCOPED_TRACE("runs of " + std::to_string(run_rows));
    const std::string name = "runs" + std::to_string(run_rows) + ".xtr";
    Result r = Import(name, csv, run_rows);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "imported 101 records into " + dir_.Sub(name) + "\n");
    EXPECT_EQ(Dump(name), dump);
    EXPECT_TRUE(TempFolderEmpty());
  }
}

TEST_F(ImportRunsTest, TheDuplicateNamedDoesNotDependOnTheRunSize) {
  ASSERT_EQ(Import("base.xtr", "article_number\n5\n50\n", 10).code, 0);
  const std::string base_dump = Dump("base.xtr");
  const std::string base = ReadFileBytes(dir_.Sub("base.xtr"));
  // Every duplicate, in line order, whatever the order the runs give them.
  struct Case {
    const char* name;
    const char* csv;
    std::vector<std::string> errors;
  } cases[] = {
      {"each line that repeats a number",
       "article_number\n1\n2\n3\n4\n3\n1\n",
       {"line 6, column 1 (article_number): duplicate article number 3 (also on line 4)",
        "line 7, column 1 (article_number): duplicate article number 1 (also on line 2)"}},
      {"the number as written on the line that repeats it",
       "article_number\n 07 \n2\n8\n7.0\n",
       {"line 5, column 1 (article_number): duplicate article number 7.0 (also on line 2)"}},
      {"a number of the file",
       "article_number\n9\n3\n50\n1\n",
       {"line 4, column 1 (article_number): duplicate article number 50 (already in the file)"}},
      {"every number of the file, also after the first",
       "article_number\n50\n9\n5\n1\n",
       {"line 2, column 1 (article_number): duplicate article number 50 (already in the file)",
        "line 4, column 1 (article_number): duplicate article number 5 (already in the file)"}},
      {"repeats inside the input and of the file",
       "article_number\n5\n8\n9\n8\n",
       {"line 2, column 1 (article_number): duplicate article number 5 (already in the file)",
        "line 5, column 1 (article_number): duplicate article number 8 (also on line 3)"}},
  };
  for (const Case& c : cases) {
    std::string expected;
    for (const std::string& error : c.errors) expected += "artfile: in.csv: " + error + "\n";
    if (c.errors.size() > 1)
      expected +=
          "artfile: in.csv: " + std::to_string(c.errors.size()) + " errors: nothing was imported\n";
    for (size_t run_rows : {1, 2, 3, 1000}) {
      SCOPED_TRACE(std::string(c.name) + ", runs of " + std::to_string(run_rows));
      Result r = Import("base.xtr", c.csv, run_rows);
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, expected);
      EXPECT_EQ(ReadFileBytes(dir_.Sub("base.xtr")), base);
      EXPECT_TRUE(TempFolderEmpty());
    }
  }
  EXPECT_EQ(Dump("base.xtr"), base_dump);
}

TEST_F(ImportRunsTest, AnInputOfOneRunNeedsNoTemporaryFolder) {
  const std::string missing = temp_.Sub("none");
  Result r = Import("a.xtr", ScatteredCsv(5), 5, missing);
  EXPECT_EQ(r.code, 0) << r.err;

  r = Import("b.xtr", ScatteredCsv(6), 5, missing);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "artfile: cannot make a file for temporary data in " + missing +
                       ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_.Sub("b.xtr")));
}

// A write into the temporary data that fails (here at the file size limit,
// as a full disk would) fails the import and leaves the file as it was.
TEST_F(ImportRunsTest, AFailedWriteOfTemporaryDataChangesNothing) {
  ASSERT_EQ(Import("a.xtr", "article_number\n1\n", 10).code, 0);
  const std::string before = ReadFileBytes(dir_.Sub("a.xtr"));
  const std::string csv = ScatteredCsv(5000);
  auto import_at_the_limit = [&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 << 10, 256 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    StringSource source(csv);
    std::ostringstream out;
    return ImportCommand(At("a.xtr"), "in.csv", source, out, std::cerr,
                         {.run_rows = 100, .temp_folder = temp_.path()});
  };
  EXPECT_EXIT(std::_Exit(import_at_the_limit()), ::testing::ExitedWithCode(2),
              "^artfile: cannot write temporary data in .*: File too large\n$");
  EXPECT_EQ(ReadFileBytes(dir_.Sub("a.xtr")), before);
  EXPECT_TRUE(TempFolderEmpty());
}

TEST(SortedRunsTest, HandsOutRowsByKeyThenLineAcrossRuns) {
  testing::TempDir temp;
  // Keys 0 to 9, each three times, on lines in no order of their keys; the
  // record and the number as written travel with each.
  struct Added {
    double key;
    int line;
  };
  std::vector<Added> added;
  for (int line = 2; line < 32; ++line) added.push_back({static_cast<double>(line * 7 % 10), line});
  struct Sizes {
    size_t run_rows;
    size_t merge_width;
  } sizes[] = {{1, 64}, {1, 2}, {4, 3}, {30, 64}, {100, 64}};
  for (const Sizes& size : sizes) {
    const size_t run_rows = size.run_rows;
    SCOPED_TRACE("runs of " + std::to_string(run_rows) + ", merged " +
                 std::to_string(size.merge_width) + " at once");
    SortedRuns sorted(run_rows, temp.path(), size.merge_width);
    for (const Added& a : added) {
      ArticleRecord record{};
      std::memcpy(record.data() + kArticleNumberOffset, &a.key, sizeof a.key);
      record[110] = static_cast<uint8_t>(a.line);
      Status added = sorted.Add(record, a.line, "n" + std::to_string(a.line));
      ASSERT_TRUE(added.ok()) << added.message();
    }
    Status finished = sorted.Finish();
    ASSERT_TRUE(finished.ok()) << finished.message();
    EXPECT_EQ(sorted.runs_written(), (added.size() - 1) / run_rows);  // the last stays in memory
    SortedRow row;
    std::vector<std::pair<double, int>> got;
    for (;;) {
      StatusOr<SortedRuns::Next> next = sorted.NextRow(row);
      ASSERT_TRUE(next.ok()) << next.status().message();
      if (*next == SortedRuns::Next::kEnd) break;
      EXPECT_EQ(row.record[110], row.line);
      EXPECT_EQ(row.number, "n" + std::to_string(row.line));
      got.emplace_back(row.key, row.line);
    }
    ASSERT_EQ(got.size(), added.size());
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  }
}

}  // namespace
}  // namespace arpk
