// The files SQLite keeps beside the article file, end to end: a log or a
// journal another database left there is never folded into the article
// file by any program, and the programs say which file is at fault; a run
// that only reads leaves the folder as it found it, keeps a file's journal
// mode, and leaves nothing that stops another user who writes the file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/reliability_fixture.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

void Exec(sqlite3* db, const char* sql) {
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

// Leaves at `side` the log ("-wal") or the rollback journal ("-journal")
// of another database of the same page size, as a crash in the middle of
// its write would leave it.
void LeaveForeignSideFile(const std::string& scratch, const std::string& suffix,
                          const std::string& side) {
  const std::string other = scratch + "/other.db";
  for (const char* s : {"", "-wal", "-shm", "-journal"}) fs::remove(other + s);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  Exec(db, suffix == "-wal" ? "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0"
                            : "PRAGMA journal_mode=DELETE; PRAGMA cache_size=2");
  Exec(db,
       "CREATE TABLE t (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
       "FROM n WHERE i < 300) INSERT INTO t SELECT randomblob(500) FROM n");
  if (suffix == "-journal") Exec(db, "BEGIN; UPDATE t SET x = randomblob(500)");
  fs::copy_file(other + suffix, side);
  sqlite3_close_v2(db);
}

class SideFilesTest : public ::testing::Test {
 protected:
  SideFilesTest() {
    fs::create_directory(dir_.Sub("DATA"));
    WriteArticleFile(file(), NumberedArticles(1000, 10));
    EXPECT_TRUE(WriteBytes(scratch_.Sub("one.csv"), "article_number,pack,mark\n5000,J,J\n"));
    chmod(scratch_.path().c_str(), 0755);
  }
  std::string file() const { return dir_.Sub("DATA/D36_AART.XTR"); }
  size_t ExportedRows() {
    CommandResult r = RunCommand({kArtfile, "export"}, dir_.path());
    EXPECT_EQ(r.status, ExitStatus::Code(0)) << r.err;
    return static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')) - 1;  // the header
  }

  TempDir dir_, scratch_;
};

TEST_F(SideFilesTest, ALogOrJournalOfAnotherDatabaseIsNamedAndNeverFoldedIn) {
  const std::vector<std::vector<std::string>> programs = {
      {kArpk01},
      {kArtfile, "stat"},
      {kArtfile, "export"},
      {kArtfile, "dump"},
      {kArtfile, "import", scratch_.Sub("one.csv")}};
  const std::string before = ReadWholeFile(file());
  for (const std::string suffix : {"-wal", "-journal"}) {
    const std::string side = file() + suffix;
    for (const auto& argv : programs) {
      SCOPED_TRACE(suffix + " " + argv.back());
      fs::remove(side);
      fs::remove(file() + "-shm");
      LeaveForeignSideFile(scratch_.path(), suffix, side);
      CommandResult r = RunCommand(argv, dir_.path());
      EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.err;
      EXPECT_NE(r.err.find(side + " "), std::string::npos) << r.err;
      EXPECT_EQ(ReadWholeFile(file()), before);
    }
    fs::remove(side);
    fs::remove(file() + "-shm");
    EXPECT_EQ(ExportedRows(), 1000u);
  }
}

TEST_F(SideFilesTest, ASideFileThatIsNoFileIsNamed) {
  for (const std::string suffix : {"-wal", "-shm", "-journal"}) {
    SCOPED_TRACE(suffix);
    fs::create_symlink(scratch_.Sub("nowhere"), file() + suffix);
    CommandResult r = RunCommand({kArtfile, "stat"}, dir_.path());
    EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.err;
    EXPECT_NE(r.err.find(file() + suffix + " is a symbolic link"), std::string::npos) << r.err;
    fs::remove(file() + suffix);
  }
}

TEST_F(SideFilesTest, ArpkNamesTheLocalFileAtFaultAsLocalWhenTheSharedSettingIsEmpty) {
  // An empty ARPK_SHARED_STORE means the local store: its reason is not
  // the shared store's.
  fs::create_symlink(scratch_.Sub("nowhere"), file() + "-wal");
  for (const std::map<std::string, std::string>& env :
       {std::map<std::string, std::string>{}, {{"ARPK_SHARED_STORE", ""}}}) {
    SCOPED_TRACE(env.empty() ? "not set" : "empty");
    CommandResult r = RunCommand({kArpk01}, dir_.path(), env);
    EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.err;
    EXPECT_NE(r.err.find("\narpk01: " + file() + "-wal is a symbolic link"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("shared store"), std::string::npos) << r.err;
  }
}

TEST_F(SideFilesTest, ACreateStoppedByALinkNamesIt) {
  fs::remove(file());
  fs::create_symlink(scratch_.Sub("nowhere"), file() + "-wal");
  CommandResult r = RunCommand({kArtfile, "create"}, dir_.path());
  EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.err;
  EXPECT_NE(r.err.find(file() + "-wal is a symbolic link"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(file()));

  fs::remove_all(dir_.Sub("DATA"));
  fs::create_symlink(scratch_.Sub("nowhere"), dir_.Sub("DATA"));
  r = RunCommand({kArtfile, "import", scratch_.Sub("one.csv")}, dir_.path());
  EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.err;
  EXPECT_NE(r.err.find(dir_.Sub("DATA") + ": it is a symbolic link to nothing"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(scratch_.Sub("nowhere")));
}

TEST_F(SideFilesTest, ReadingRunsLeaveTheFolderAsItWasInEitherJournalMode) {
  for (const char* mode : {"WAL", "DELETE"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(RunSql(file(), std::string("PRAGMA journal_mode=") + mode), "");
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {kArpk01}, {kArtfile, "stat"}, {kArtfile, "export"}, {kArtfile, "dump"}}) {
      SCOPED_TRACE(argv.back());
      const std::string before = FolderState(dir_.Sub("DATA"));
      CommandResult r = RunCommand(argv, dir_.path());
      EXPECT_EQ(r.status, ExitStatus::Code(0)) << r.err;
      EXPECT_EQ(FolderState(dir_.Sub("DATA")), before);
    }
  }
}

// Runs `argv` as the user `uid` (group the same).
CommandResult RunAs(uid_t uid, std::vector<std::string> argv, const std::string& dir) {
  std::vector<std::string> full = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                   "--regid=" + std::to_string(uid), "--clear-groups", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  return RunCommand(full, dir);
}

TEST_F(SideFilesTest, AReaderOfAnotherUserLeavesNothingThatStopsTheOwnersImport) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs root and /usr/bin/setpriv to run the programs as two users";
  constexpr uid_t kOwner = 60001, kReader = 60002;
  if (RunAs(kReader, {"/bin/sh", "-c", "test -x \"$0\"", kArtfile}, "/").status !=
      ExitStatus::Code(0))
    GTEST_SKIP() << "another user cannot run " << kArtfile;
  // A folder both may write (the reader's log would go there), the file
  // the owner's, which the reader may only read.
  chmod(dir_.path().c_str(), 0777);
  chmod(dir_.Sub("DATA").c_str(), 0777);
  ASSERT_EQ(chown(file().c_str(), kOwner, kOwner), 0);
  chmod(file().c_str(), 0644);
  for (const char* command : {"export", "stat"}) {
    CommandResult read = RunAs(kReader, {kArtfile, command}, dir_.path());
    EXPECT_EQ(read.status, ExitStatus::Code(0)) << read.err;
  }
  CommandResult imported =
      RunAs(kOwner, {kArtfile, "import", scratch_.Sub("one.csv")}, dir_.path());
  EXPECT_EQ(imported.status, ExitStatus::Code(0)) << imported.err;
  EXPECT_EQ(ExportedRows(), 1001u);
}

}  // namespace
}  // namespace arpk::testing
