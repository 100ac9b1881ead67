// A copy into the shared store (copy-to-shared, or an import that makes
// the shared file or loads into one that exists) cut off in the middle:
// killed, interrupted, or its server connection ended. While it runs,
// another workstation finds no file, or the file as it was and held by a
// writer; afterwards nothing of it stays, and the same command, run again,
// makes the whole file. The copy is held in the middle by a trigger that
// makes the insert of article 1 wait until the test lets it go on, so that
// it is cut off at a known point.
// Skipped without a PostgreSQL server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "e2e/article_fixtures.h"
#include "e2e/command_run.h"
#include "e2e/spawned_program.h"
#include "record_manager/operations.h"
#include "record_manager/store_status.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

constexpr int kRecords = 3000;

// One connection of the test's own to the schema.
class Sql {
 public:
  explicit Sql(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {}
  ~Sql() { PQfinish(c_); }
  bool ok() const { return PQstatus(c_) == CONNECTION_OK; }
  // The first value of the answer to `sql`; "" for none, "error: ..." on a failure.
  std::string Value(const std::string& sql) {
    PGresult* r = PQexec(c_, sql.c_str());
    std::string v;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
      v = PQgetvalue(r, 0, 0);
    else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
      v = std::string("error: ") + PQresultErrorMessage(r);
    PQclear(r);
    return v;
  }

 private:
  PGconn* c_;
};

struct CutOff {
  const char* name;
  std::vector<std::string> command;  // artfile's arguments
  const char* file;                  // the shared file it makes
  enum { kKill, kInterrupt, kEndConnection } how;
  int existing = 0;  // records the file holds before (numbers past the input's)
};

void PrintTo(const CutOff& c, std::ostream* out) { *out << c.name; }

class SharedCopyCutOffTest : public ::testing::TestWithParam<CutOff> {
 protected:
  void SetUp() override {
    if (!db_.available()) GTEST_SKIP() << kNoTestServer;
    std::ofstream csv(dir_.Sub("in.csv"));
    csv << "article_number,pack,mark\n";
    for (int i = 1; i <= kRecords; ++i) csv << i << ",J,J\n";
    csv.close();
    ASSERT_EQ(RunCommand({kArtfile, "--file", "a.xtr", "import", "in.csv"}, dir_.path()).status,
              ExitStatus::Code(0));
    // The store's tables, made by a file of its own.
    ASSERT_EQ(Artfile({"--file", "other.xtr", "import", "in.csv"}).status, ExitStatus::Code(0));
    ASSERT_TRUE(db_.Exec(
        "CREATE TABLE go_on (x int);"
        "CREATE FUNCTION hold() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "  WHILE NOT EXISTS (SELECT 1 FROM go_on) LOOP PERFORM pg_sleep(0.01); END LOOP; "
        "  RETURN NEW; END $$;"
        "CREATE TRIGGER hold BEFORE INSERT ON arpk_records FOR EACH ROW WHEN (NEW.key = 1) "
        "  EXECUTE FUNCTION hold()"));
    const std::string& c = db_.conninfo();
    application_ = c.substr(c.find("application_name=") + std::strlen("application_name="));
  }

  CommandResult Artfile(std::vector<std::string> args) {
    args.insert(args.begin(), kArtfile);
    return RunCommand(args, dir_.path(), {{"ARPK_SHARED_STORE", db_.conninfo()}});
  }

  // The status of opening `file` on the shared store, as arpk01 on
  // another workstation opens it; with `begin`, of a transaction then
  // begun in it.
  int16_t OpenShared(const char* file, bool begin = false) {
    SharedStore store(db_.conninfo());
    PositionBlock block{};
    auto key = FileName(file);
    uint16_t length = 0;
    int16_t status = store.Request(kOpOpen, block, {}, length, key, 0);
    if (status != 0 || !begin) return status;
    return store.Request(kOpBeginTransaction, block, {}, length, {}, 0);
  }

  // Waits until a backend of artfile's that matches `where` is there (or,
  // with `gone`, until none is).
  bool AwaitBackend(Sql& sql, const std::string& where, bool gone) {
    for (int i = 0; i < 500; ++i) {
      const std::string n =
          sql.Value("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" +
                    application_ + "' AND pid <> pg_backend_pid()" + where);
      if (gone ? n == "0" : n != "0" && !n.starts_with("error")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string Count(Sql& sql, const char* file) {
    return sql.Value(
        "SELECT count(*) FROM arpk_records JOIN arpk_files USING (file_id) WHERE name = '" +
        std::string(file) + "'");
  }

  TestDatabase db_;
  TempDir dir_;
  std::string application_;  // of the test's connections and artfile's
};

TEST_P(SharedCopyCutOffTest, NoFileWhileItRunsNothingAfterAndTheRetryMakesTheWholeFile) {
  const CutOff& c = GetParam();
  Sql watcher(db_.conninfo());
  ASSERT_TRUE(watcher.ok());
  if (c.existing > 0) {
    std::ofstream csv(dir_.Sub("more.csv"));
    csv << "article_number\n";
    for (int i = 1; i <= c.existing; ++i) csv << kRecords + i << "\n";
    csv.close();
    std::vector<std::string> made = c.command;
    made.back() = "more.csv";
    ASSERT_EQ(Artfile(made).status, ExitStatus::Code(0));
  }
  const std::string before = std::to_string(c.existing);

  std::vector<std::string> argv = {"/usr/bin/env", "ARPK_SHARED_STORE=" + db_.conninfo(), kArtfile};
  argv.insert(argv.end(), c.command.begin(), c.command.end());
  const int err = open(dir_.Sub("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(err, 0);
  SpawnedProgram copy(argv, dir_.path(), {SpawnedProgram::kClosed, err, err});
  close(err);
  ASSERT_TRUE(copy.started());
  // In the middle: the insert of article 1 waits.
  ASSERT_TRUE(AwaitBackend(watcher, " AND wait_event = 'PgSleep'", false));

  if (c.existing > 0) {
    EXPECT_EQ(Count(watcher, c.file), before) << "another workstation sees the load";
    EXPECT_EQ(OpenShared(c.file, true), kStatusFileLocked)
        << "another writer does not wait its turn";
  } else {
    EXPECT_EQ(OpenShared(c.file), kStatusFileNotFound) << "another workstation sees the file";
  }

  switch (c.how) {
    case CutOff::kKill:
      copy.Signal(SIGKILL);
      break;
    case CutOff::kInterrupt:
      copy.Signal(SIGINT);
      break;
    case CutOff::kEndConnection:
      ASSERT_NE(watcher.Value("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                              "wait_event = 'PgSleep' AND application_name = '" +
                              application_ + "'"),
                "");
      break;
  }
  std::optional<ExitStatus> ended =
      copy.WaitExit(Duration{c.how == CutOff::kEndConnection ? 10'000 : 1'000});
  ASSERT_TRUE(ended) << "still running";
  EXPECT_NE(*ended, ExitStatus::Code(0));
  ASSERT_EQ(watcher.Value("INSERT INTO go_on VALUES (1)"), "");
  ASSERT_TRUE(AwaitBackend(watcher, "", true)) << "its backend stays";

  EXPECT_EQ(OpenShared(c.file), c.existing > 0 ? kStatusOk : kStatusFileNotFound) << "left behind";
  EXPECT_EQ(Count(watcher, c.file), before);

  CommandResult again = Artfile(c.command);
  EXPECT_EQ(again.status, ExitStatus::Code(0)) << Describe(again);
  EXPECT_EQ(Count(watcher, c.file), std::to_string(kRecords + c.existing));
}

const CutOff kCutOffs[] = {
    {"CopyKilled", {"--file", "a.xtr", "copy-to-shared"}, "A.XTR", CutOff::kKill},
    {"CopyInterrupted", {"--file", "a.xtr", "copy-to-shared"}, "A.XTR", CutOff::kInterrupt},
    {"CopyConnectionEnded", {"--file", "a.xtr", "copy-to-shared"}, "A.XTR", CutOff::kEndConnection},
    {"ImportKilled", {"--file", "b.xtr", "import", "in.csv"}, "B.XTR", CutOff::kKill},
    {"ImportConnectionEnded",
     {"--file", "b.xtr", "import", "in.csv"},
     "B.XTR",
     CutOff::kEndConnection},
    {"ImportIntoFileKilled", {"--file", "c.xtr", "import", "in.csv"}, "C.XTR", CutOff::kKill, 100},
    {"ImportIntoFileInterrupted",
     {"--file", "c.xtr", "import", "in.csv"},
     "C.XTR",
     CutOff::kInterrupt,
     100},
    {"ImportIntoFileConnectionEnded",
     {"--file", "c.xtr", "import", "in.csv"},
     "C.XTR",
     CutOff::kEndConnection,
     100},
};

INSTANTIATE_TEST_SUITE_P(Cases, SharedCopyCutOffTest, ::testing::ValuesIn(kCutOffs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arpk::testing
