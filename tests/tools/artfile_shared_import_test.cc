// artfile import into a shared file that holds records already: every row
// and byte arrives beside the file's own records, also where the file's
// keys take more than one window to read; every number the file holds is
// named with its line in one pass, and the file then stays as it was.
// Skipped without a PostgreSQL server (ARPK_TEST_PG unset).
#include <gtest/gtest.h>

#include <string>

#include "support/artfile_run.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace arpk::testing {
namespace {

// More records than the load reads of the file's keys at once.
constexpr int kExisting = 70'000;

std::string Row(int number, const char* text) {
  return std::to_string(number) + "," + std::to_string(number % 977) + ".25," + text + "\n";
}

constexpr char kHeader[] = "article_number,num_12,text_68\n";

class SharedImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!db_.available())
      GTEST_SKIP() << "no PostgreSQL server: set ARPK_TEST_PG (scripts/with-test-postgres sets it)";
    existing_ = kHeader;
    for (int i = 1; i <= kExisting; ++i) existing_ += Row(2 * i, "old");
    ArtfileRun made = Shared({"import", "-"}, existing_);
    ASSERT_EQ(made.code, 0) << made.err;
    before_ = Shared({"dump"}).out;
  }

  ArtfileRun Shared(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--file", "a.xtr"});
    return RunArtfileIn(dir_.path(), std::move(args), input, db_.conninfo());
  }
  // The same on a local file of its own.
  ArtfileRun Local(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--local", "--file", "b.xtr"});
    return RunArtfileIn(dir_.path(), std::move(args), input, db_.conninfo());
  }

  TestDatabase db_;
  TempDir dir_;
  std::string existing_;
  std::string before_;  // the shared file's dump before the test's import
};

TEST_F(SharedImportTest, EveryRowAndByteArrivesBesideTheFilesRecords) {
  // Between the file's numbers, in no order, and past its last.
  std::string added = kHeader;
  for (int i = kExisting; i >= 1; i -= 3) added += Row(2 * i - 1, "new");
  for (int i = 1; i <= 5; ++i) added += Row(2 * kExisting + i, "new");
  ArtfileRun run = Shared({"import", "-"}, added);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "imported " + std::to_string((kExisting + 2) / 3 + 5) + " records into shared:A.XTR\n");

  ASSERT_EQ(Local({"import", "-"}, existing_).code, 0);
  ASSERT_EQ(Local({"import", "-"}, added).code, 0);
  const std::string shared = Shared({"dump"}).out;
  const std::string local = Local({"dump"}).out;
  ASSERT_FALSE(local.empty());
  EXPECT_TRUE(shared == local) << "the shared file's records differ from the local file's";
}

struct Duplicates {
  const char* name;
  std::string input;
  std::string err;
};

void PrintTo(const Duplicates& d, std::ostream* out) { *out << d.name; }

class SharedImportDuplicatesTest : public SharedImportTest,
                                   public ::testing::WithParamInterface<Duplicates> {};

TEST_P(SharedImportDuplicatesTest, EveryNumberOfTheFileIsNamedAndTheFileStaysAsItWas) {
  ArtfileRun run = Shared({"import", "-"}, GetParam().input);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, GetParam().err);
  EXPECT_TRUE(Shared({"dump"}).out == before_) << "the file changed";
}

// Numbers of the file's first key, of its last, past the first window of
// its keys, and between new ones; new rows are sent before the first
// duplicate is met.
const std::string kMixed = std::string(kHeader) + "3,1,new\n" + "139998,1,dup\n" + "7,1,new\n" +
                           "2,1,dup\n" + "140000,1,dup\n" + "140001,1,new\n" + "1,1,new\n" +
                           "131074,1,dup\n";
constexpr char kDuplicatesErr[] =
    "artfile: standard input: line 3, column 1 (article_number): duplicate article number "
    "139998 (already in the file)\n"
    "artfile: standard input: line 5, column 1 (article_number): duplicate article number 2 "
    "(already in the file)\n"
    "artfile: standard input: line 6, column 1 (article_number): duplicate article number "
    "140000 (already in the file)\n"
    "artfile: standard input: line 9, column 1 (article_number): duplicate article number "
    "131074 (already in the file)\n";

const Duplicates kDuplicates[] = {
    {"OnlyDuplicates", kMixed,
     std::string(kDuplicatesErr) + "artfile: standard input: 4 errors: nothing was imported\n"},
    {"BesideAFaultOfTheInput", kMixed + "x,1,bad\n" + "3,1,twice\n",
     std::string(kDuplicatesErr) +
         "artfile: standard input: line 10, column 1 (article_number): not a number: \"x\"\n"
         "artfile: standard input: line 11, column 1 (article_number): duplicate article number "
         "3 (also on line 2)\n"
         "artfile: standard input: 6 errors: nothing was imported\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SharedImportDuplicatesTest, ::testing::ValuesIn(kDuplicates),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arpk::testing
