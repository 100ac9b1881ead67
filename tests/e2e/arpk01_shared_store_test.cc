// arpk01 and artfile on the shared store as separate processes: an import
// and two programs at once on connections of their own share one article
// file (a record lock held meanwhile stops neither walk) and give the pack
// list of the local store; and a server that stops in the middle of a walk
// ends it with the status on row 22 and exit code 2, never a hang.
// Skipped without a PostgreSQL server (ARPK_TEST_PG unset).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/article_fixtures.h"
#include "e2e/command_run.h"
#include "e2e/postgres_cluster.h"
#include "e2e/screen_rows.h"
#include "e2e/terminal_session.h"
#include "postgres_store/shared_store.h"
#include "record_manager/store_status.h"
#include "sqlite_store/record_store.h"
#include "store_loader/record_manager_loader.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace arpk::testing {
namespace {

// A shared import of tens of thousands of records takes a few seconds.
constexpr Duration kImportTimeout{120'000};

// Imports `csv` with artfile run in `dir` under `env`; "" or what went wrong.
std::string ImportCsv(const std::string& dir, const std::string& csv,
                      const std::map<std::string, std::string>& env) {
  TempDir scratch;
  if (!WriteBytes(scratch.Sub("articles.csv"), csv)) return "cannot write the CSV file";
  CommandResult r =
      RunCommand({kArtfile, "import", scratch.Sub("articles.csv")}, dir, env, kImportTimeout);
  if (r.status != ExitStatus::Code(0)) return "artfile import failed: " + Describe(r);
  return "";
}

// A locking Get Equal of `number` on the article file, through `store`'s
// own connection; `block` opens the file first when it names no handle.
int16_t LockArticle(SharedStore& store, std::array<uint8_t, 128>& block, double number) {
  std::array<uint8_t, 30> name{};
  std::memcpy(name.data(), kArticleFile, sizeof kArticleFile - 1);
  std::array<uint8_t, 111> record{};
  uint16_t length = 0;
  int16_t status = store.Request(kOpOpen, block, record, length, name, 0);
  if (status != kStatusOk && status != kStatusInvalidOperation) return status;  // 1: open already
  std::array<uint8_t, 8> key;
  std::memcpy(key.data(), &number, sizeof number);
  length = record.size();
  return store.Request(kOpGetEqual + kLockBias, block, record, length, key, 0);
}

TEST(Arpk01SharedStoreTest, TwoProgramsAndAnImportShareOneFileAsTheLocalStoreWould) {
  TestDatabase db;
  if (!db.available()) GTEST_SKIP() << kNoTestServer;
  const std::map<std::string, std::string> env = {{kSharedStoreVariable, db.conninfo()}};
  std::vector<Article> articles;
  for (int i = 1; i <= 3000; ++i) {
    articles.push_back({std::to_string(i * 3), i % 2 ? "J" : "N", i % 3 ? "J" : "N"});
  }
  const std::string csv = ArticleCsv(articles);

  TempDir local;
  ASSERT_EQ(MakeArticleFile(local.path(), csv), "");
  CommandResult run =
      RunCommand({"/bin/sh", "-c", "\"$0\" </dev/null >/dev/null", kArpk01}, local.path());
  ASSERT_EQ(run.status, ExitStatus::Code(0)) << Describe(run);
  const std::optional<std::string> expected = ReadBytes(local.Sub("D36PACK.TXT"));
  ASSERT_TRUE(expected && !expected->empty());

  TempDir importer;
  ASSERT_EQ(ImportCsv(importer.path(), csv, env), "");
  EXPECT_TRUE(std::filesystem::is_empty(importer.path())) << "nothing of the file is local";

  // A third connection locks an article; another store sees the lock, the
  // programs' walks (which read without locks) pass it.
  SharedStore holder(db.conninfo()), other(db.conninfo());
  std::array<uint8_t, 128> held{}, tried{};
  ASSERT_EQ(LockArticle(holder, held, 6), kStatusOk);
  EXPECT_EQ(LockArticle(other, tried, 6), kStatusRecordLocked);

  TempDir first, second;
  CommandResult runs[2];
  std::thread a([&] {
    runs[0] =
        RunCommand({"/bin/sh", "-c", "\"$0\" </dev/null >/dev/null", kArpk01}, first.path(), env);
  });
  std::thread b([&] {
    runs[1] =
        RunCommand({"/bin/sh", "-c", "\"$0\" </dev/null >/dev/null", kArpk01}, second.path(), env);
  });
  a.join();
  b.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "first program" : "second program");
    EXPECT_EQ(runs[i].status, ExitStatus::Code(0)) << Describe(runs[i]);
    EXPECT_EQ(runs[i].err, "");
  }
  EXPECT_EQ(ReadBytes(first.Sub("D36PACK.TXT")), expected);
  EXPECT_EQ(ReadBytes(second.Sub("D36PACK.TXT")), expected);
  EXPECT_FALSE(std::filesystem::exists(first.Sub("DATA"))) << "the file is the shared one";
  EXPECT_EQ(LockArticle(other, tried, 6), kStatusRecordLocked) << "the lock held on";
}

TEST(Arpk01SharedStoreTest, AServerThatStopsInTheMiddleOfTheWalkEndsItWithTheStatus) {
  if (!HaveTestServer()) GTEST_SKIP() << kNoTestServer;
  // A server of this test's own: the one of ARPK_TEST_PG serves the others.
  std::string error;
  std::unique_ptr<PostgresCluster> cluster = PostgresCluster::Start(error);
  ASSERT_TRUE(cluster) << error;
  const std::map<std::string, std::string> env = {{kSharedStoreVariable, cluster->conninfo()}};
  // Far more records than the walk reads while the test does not take in
  // its output (the terminal's buffer fills and holds the program) and
  // than a batch the store fetches ahead.
  constexpr int kCount = 60'000;
  std::string csv = "article_number,pack,mark\n";
  for (int i = 1; i <= kCount; ++i) csv += std::to_string(i) + (i % 7 == 0 ? ",N,J\n" : ",J,J\n");
  TempDir dir;
  ASSERT_EQ(ImportCsv(dir.path(), csv, env), "");

  auto term = StartArpk01(dir.path(), error, env);
  ASSERT_TRUE(term) << error;
  ASSERT_TRUE(term->WaitUntil([&] { return Figure(*term, 20) > 0; })) << term->ScreenText();
  ASSERT_EQ(cluster->Stop(), "");

  std::optional<ReadFailureRow> failed = WaitForReadFailure(*term);
  ASSERT_TRUE(failed) << term->ScreenText();
  const std::string message = failed->message;
  EXPECT_EQ(failed->status, "2");
  const int total = Figure(*term, 20);
  EXPECT_GT(total, 0);
  EXPECT_LT(total, kCount) << "the walk did not finish";
  // The pack list holds the lines of the records read before the failure.
  EXPECT_EQ(ReadBytes(dir.Sub("D36PACK.TXT")), LargePackList(Figure(*term, 21)));

  EXPECT_EQ(term->WaitExit(Duration::zero()), std::nullopt) << "no wait for a key";
  term->SendText(" ");
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(2)) << term->ScreenText();
  // The status as on the screen, then why: the server went away.
  const std::string err = term->Stderr();
  EXPECT_TRUE(err.starts_with(message + ": shared:DATA\\D36_AART.XTR: I/O error\n" +
                              "arpk01: shared store: server closed the connection unexpectedly"))
      << err;
}

}  // namespace
}  // namespace arpk::testing
