// artfile on article files that are not what it expects: each command ends
// with one clear line on standard error and exit code 2, never a crash or a
// changed file; and what artfile leaves beside a file it read does not stop
// the file being made anew once it is removed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "e2e/reliability_fixture.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

class ArtfileBadFileTest : public ::testing::Test {
 protected:
  ArtfileBadFileTest() {
    fs::create_directory(dir_.Sub("DATA"));
    EXPECT_TRUE(WriteBytes(outside_.Sub("small.csv"), "article_number,pack,mark\n5000,J,J\n"));
    chmod(outside_.path().c_str(), 0755);
  }
  std::string file() const { return dir_.Sub("DATA/D36_AART.XTR"); }

  // The names in DATA other than the log and its index that SQLite leaves
  // beside a file a reader had open, and the article file's bytes.
  std::string State() const {
    std::string out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_.Sub("DATA"), ec)) {
      std::string name = entry.path().filename().string();
      if (!name.ends_with("-wal") && !name.ends_with("-shm")) out += name + "\n";
    }
    return out + ReadWholeFile(file());
  }

  // Runs each command of artfile (with `prefix`, e.g. to run it as nobody)
  // and expects exit code 2 and one line on standard error that holds
  // `message`, with the file as it was.
  void ExpectEveryCommandRefuses(const std::string& message,
                                 const std::vector<std::string>& prefix = {}) {
    const std::vector<std::vector<std::string>> commands = {{"stat"},
                                                            {"export"},
                                                            {"export", "--format", "json"},
                                                            {"dump"},
                                                            {"import", outside_.Sub("small.csv")}};
    for (const auto& command : commands) {
      SCOPED_TRACE(command[0]);
      std::vector<std::string> argv = prefix;
      argv.push_back(kArtfile);
      argv.insert(argv.end(), command.begin(), command.end());
      std::string before = State();
      CommandResult r = RunCommand(argv, dir_.path());
      EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.err;
      EXPECT_TRUE(r.err.starts_with("artfile: ")) << r.err;
      EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      EXPECT_EQ(State(), before);
    }
  }

  TempDir dir_, outside_;
};

TEST_F(ArtfileBadFileTest, FilesThatAreNoArticleFileAreRefusedUnchanged) {
  std::vector<ArticleRow> good = NumberedArticles(3000, 7);
  WriteArticleFile(file(), good);
  const std::string whole = ReadWholeFile(file());
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string message;
  };
  const Case cases[] = {
      {"random bytes", [&] { WriteBytes(file(), std::string(3000, '\x5A') + "\x01\xFF"); },
       "not a record file of this store (status 30)"},
      {"an empty file", [&] { WriteBytes(file(), ""); },
       "not a record file of this store (status 30)"},
      {"a file cut in the middle of a page",
       [&] { WriteBytes(file(), whole.substr(0, whole.size() / 2 + 300)); },
       "I/O error (status 2)"},
      {"no file_spec",
       [&] {
         WriteArticleFile(file(), NumberedArticles(3, 1));
         RunSql(file(), "DROP TABLE file_spec");
       },
       "not a record file of this store (status 30)"},
      {"a newer format version", [&] { WriteArticleFile(file(), NumberedArticles(3, 1), 2); },
       "not a record file of this store (status 30)"},
      {"a record file of 100-byte records",
       [&] {
         std::vector<ArticleRow> rows = NumberedArticles(3, 1);
         for (ArticleRow& row : rows) row.data.resize(100);
         WriteArticleFile(file(), rows, 1, 100);
       },
       "not an article file (record length 100, 1 key, key at position 5 of length 8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveArticleFile(file());
    c.make();
    ExpectEveryCommandRefuses(c.message);
  }
}

TEST_F(ArtfileBadFileTest, DamagedRecordsAndNumbersOutOfRangeAreNamedNotPassedOn) {
  // A record of the wrong length: the commands that read the records say
  // so; the open already when it is the last record.
  std::vector<ArticleRow> rows;
  std::string before;
  for (double damaged : {2.5, 4.0}) {
    rows = NumberedArticles(3, 1);
    rows.push_back({damaged, StoredArticle(damaged, true).substr(0, 100)});
    WriteArticleFile(file(), rows);
    before = State();
    const std::string fails = damaged == 4 ? "cannot open " : "cannot read ";
    for (const char* command : {"export", "dump"}) {
      SCOPED_TRACE(std::string(command) + " of " + std::to_string(damaged));
      CommandResult r = RunCommand({kArtfile, command}, dir_.path());
      EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.err;
      EXPECT_EQ(r.err, "artfile: " + fails + file() + ": I/O error (status 2)\n");
    }
    EXPECT_EQ(State(), before);
  }

  // A number the working form cannot hold: export cannot show it, dump shows
  // its bytes.
  rows = NumberedArticles(3, 1);
  std::string infinite = StoredArticle(4, true);
  PutBytes(infinite, 12, DoubleBytes(std::numeric_limits<double>::infinity()));
  rows.push_back({4, infinite});
  WriteArticleFile(file(), rows);
  before = State();
  CommandResult exported = RunCommand({kArtfile, "export"}, dir_.path());
  EXPECT_EQ(exported.status, ExitStatus::Code(2)) << exported.err;
  EXPECT_EQ(exported.err, "artfile: " + file() +
                              ": record 4 in key order cannot be exported: num_12 holds inf, "
                              "too large for the working form (artfile dump shows its bytes)\n");
  CommandResult dumped = RunCommand({kArtfile, "dump"}, dir_.path());
  EXPECT_EQ(dumped.status, ExitStatus::Code(0)) << dumped.err;
  // num_12 at offset 12: four bytes end the first line, four begin the next.
  EXPECT_NE(dumped.out.find("00 00 00 00  |"), std::string::npos) << dumped.out;
  EXPECT_NE(dumped.out.find("00000010  00 00 f0 7f"), std::string::npos) << dumped.out;
  EXPECT_EQ(State(), before);
}

TEST_F(ArtfileBadFileTest, FilesItMayNotReadAndPathsToNowhereAreRefusedUnchanged) {
  WriteArticleFile(file(), NumberedArticles(3, 1));
  std::string why;
  std::vector<std::string> nobody = Unprivileged({kArtfile}, dir_.path(), why);
  if (nobody.empty()) GTEST_SKIP() << why;
  nobody.pop_back();  // the prefix alone
  ASSERT_EQ(chmod(file().c_str(), 0), 0);
  ExpectEveryCommandRefuses("access denied (status 46)", nobody);
  chmod(file().c_str(), 0644);

  fs::remove_all(dir_.Sub("DATA"));
  WriteBytes(dir_.Sub("DATA"), "not a folder");
  ExpectEveryCommandRefuses("file not found (status 12)");

  fs::remove(dir_.Sub("DATA"));
  fs::create_directory(dir_.Sub("DATA"));
  fs::create_symlink(dir_.Sub("nowhere"), file());
  CommandResult r = RunCommand({kArtfile, "import", outside_.Sub("small.csv")}, dir_.path());
  EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.err;
  EXPECT_EQ(r.err, "artfile: cannot create " + file() + ": file already exists (status 59)\n");
  EXPECT_FALSE(fs::exists(dir_.Sub("nowhere")));
}

TEST_F(ArtfileBadFileTest, WhatAReaderLeavesDoesNotStopTheFileBeingMadeAnew) {
  ASSERT_EQ(MakeArticleFile(dir_.path(), "article_number,pack,mark\n1,J,J\n"), "");
  for (const char* command : {"stat", "export", "dump"}) {
    EXPECT_EQ(RunCommand({kArtfile, command}, dir_.path()).status, ExitStatus::Code(0));
  }
  fs::remove(file());                                      // the operator starts afresh
  CommandResult run = RunCommand({kArpk01}, dir_.path());  // creates an empty file
  EXPECT_EQ(run.status, ExitStatus::Code(0)) << run.err;
  EXPECT_EQ(ReadWholeFile(dir_.Sub("D36PACK.TXT")), "");
  fs::remove(file());
  CommandResult created = RunCommand({kArtfile, "create"}, dir_.path());
  EXPECT_EQ(created.status, ExitStatus::Code(0)) << created.err;
}

}  // namespace
}  // namespace arpk::testing
