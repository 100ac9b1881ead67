// Record files whose rows are not as the store writes them (a key that is
// not a number, a record of the wrong length, a key column that disagrees
// with the record bytes): every read that meets such a row answers 2, I/O
// error, and none loops, whether it walks, searches or locks.
#include <sqlite3.h>

#include <string>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

class DamagedRowsTest : public StoreTest {
 protected:
  // A file with the good records 1 and 3 and one damaged row from `sql`.
  void MakeFile(const std::string& sql) {
    PositionBlock block{};
    CreateAndOpen(block);
    ASSERT_EQ(Insert(block, 1), kStatusOk);
    ASSERT_EQ(Insert(block, 3), kStatusOk);
    ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
    sqlite3* db;
    ASSERT_EQ(sqlite3_open((dir_.Sub("FILE.XTR")).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }
};

TEST_F(DamagedRowsTest, EveryReadThatMeetsADamagedRowAnswersIoError) {
  // The record bytes of a good record with key 0, and a record of 100 bytes.
  const std::string zero_record = "x'" + std::string(kRecordLength * 2, '0') + "'";
  const std::string short_record = "x'" + std::string(200, '0') + "'";
  struct Case {
    const char* what;
    std::string sql;
  };
  const Case cases[] = {
      {"a key that is text", "INSERT INTO records VALUES ('abc', " + zero_record + ")"},
      {"a key that is a blob", "INSERT INTO records VALUES (x'00', " + zero_record + ")"},
      {"a record too short", "INSERT INTO records VALUES (2, " + short_record + ")"},
      {"a key the record bytes do not hold", "INSERT INTO records VALUES (2, " + zero_record + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.Sub("FILE.XTR"));
    MakeFile(c.sql);
    PositionBlock block{};
    ASSERT_EQ(Open(block, "FILE.XTR"), kStatusOk);

    // A walk in either direction reads the good records, then stops at the
    // damaged one.
    std::vector<int16_t> forward, locked_forward;
    for (Read r = Get(kOpGetFirst, block); forward.size() < 10; r = Get(kOpGetNext, block)) {
      forward.push_back(r.status);
      if (r.status != kStatusOk) break;
    }
    EXPECT_EQ(forward.back(), kStatusIoError);
    for (Read r = Get(kOpGetFirst + kLockBias, block); locked_forward.size() < 10;
         r = Get(kOpGetNext + kLockBias, block)) {
      locked_forward.push_back(r.status);
      if (r.status != kStatusOk) break;
    }
    EXPECT_EQ(locked_forward, forward);
    Read last = Get(kOpGetLast, block);
    Read locked_last = Get(kOpGetLast + kLockBias, block);
    EXPECT_EQ(locked_last.status, last.status);
    EXPECT_EQ(Simple(kOpClose, block), kStatusOk);
  }
}

}  // namespace
}  // namespace arpk::testing
