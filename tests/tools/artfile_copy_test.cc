// artfile copy-to-shared and copy-from-shared: a copy that fails part way
// (a record of the source that cannot be read) leaves no file behind on
// the target store, so that it can be tried again once the source is
// mended; and import --check on the shared store, which looks up the
// numbers the file holds and creates or writes nothing. Skipped without a
// PostgreSQL server (ARPK_TEST_PG unset).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <utility>

#include "record_manager/store_status.h"
#include "sqlite_store/record_store.h"
#include "support/artfile_run.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace arpk {
namespace {

struct Result {
  int code;
  std::string err;
};

class ArtfileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!db_.available())
      GTEST_SKIP() << "no PostgreSQL server: set ARPK_TEST_PG (scripts/with-test-postgres sets it)";
  }

  // artfile on the local file "a.xtr" in the test's folder, with the
  // shared store of the test's schema.
  Result Artfile(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--file", "a.xtr"});
    testing::ArtfileRun run =
        testing::RunArtfileIn(dir_.path(), std::move(args), input, db_.conninfo());
    return {run.code, run.err};
  }

  // Runs `sql` on the local record file; "" or the error.
  std::string LocalSql(const char* sql) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open(dir_.Sub("a.xtr").c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return error;
  }

  // The status of opening A.XTR on the shared store.
  int16_t OpenShared() {
    SharedStore store(db_.conninfo());
    std::array<uint8_t, 128> block{};
    std::array<uint8_t, 30> name{};
    std::memcpy(name.data(), "A.XTR", 5);
    uint16_t length = 0;
    return store.Request(kOpOpen, block, {}, length, name, 0);
  }

  testing::TestDatabase db_;
  testing::TempDir dir_;
};

constexpr char kCsv[] = "article_number,pack,mark\n1,J,J\n2,J,J\n3,J,J\n";

TEST_F(ArtfileCopyTest, AFailedCopyToTheSharedStoreLeavesNoFileThere) {
  ASSERT_EQ(Artfile({"--local", "import", "-"}, kCsv).code, 0);
  ASSERT_EQ(LocalSql("UPDATE records SET data = x'00' WHERE key = 2"), "");
  Result r = Artfile({"copy-to-shared"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("left empty"), std::string::npos) << r.err;
  EXPECT_EQ(OpenShared(), kStatusFileNotFound);

  ASSERT_EQ(LocalSql("DELETE FROM records WHERE key = 2"), "");
  r = Artfile({"copy-to-shared"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(OpenShared(), kStatusOk);
}

TEST_F(ArtfileCopyTest, AFailedCopyFromTheSharedStoreLeavesNoLocalFile) {
  ASSERT_EQ(Artfile({"import", "-"}, kCsv).code, 0);
  ASSERT_TRUE(db_.Exec("UPDATE arpk_records SET data = '\\x00'::bytea WHERE key = 2"));
  Result r = Artfile({"copy-from-shared"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(ArtfileCopyTest, ACheckOnTheSharedStoreFindsItsNumbersAndWritesNothing) {
  Result r = Artfile({"import", "--check", "-"}, kCsv);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(OpenShared(), kStatusFileNotFound);
  ASSERT_EQ(Artfile({"import", "-"}, kCsv).code, 0);
  r = Artfile({"import", "--check", "-"}, "article_number\n4\n2\n5\n3\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "artfile: standard input: line 3, column 1 (article_number): duplicate article "
            "number 2 (already in the file)\n"
            "artfile: standard input: line 5, column 1 (article_number): duplicate article "
            "number 3 (already in the file)\n"
            "artfile: standard input: 2 errors: the file would not load\n");
  // The numbers the check found free are still free: it stored nothing.
  r = Artfile({"import", "-"}, "article_number\n4\n5\n");
  EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
}  // namespace arpk
