// Records of another length than the file's definition: a first or last
// record in key order that is too short or too long is found at open (2,
// the file is damaged), in either mode; one in between is found by the
// read that meets it, as every read checks the length.
#include <sqlite3.h>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

class EndRecordLengthTest : public StoreTest {};

TEST_F(EndRecordLengthTest, AFirstOrLastRecordOfAnotherLengthFailsTheOpen) {
  struct Case {
    const char* what;
    double key;  // of records 1, 2, 3
    const char* data;
    int16_t open;
  } cases[] = {
      {"the first record too short", 1, "substr(data, 1, 100)", kStatusIoError},
      {"the last record too long", 3, "data || x'00'", kStatusIoError},
      {"the first record empty", 1, "x''", kStatusIoError},
      {"a record in between too short", 2, "substr(data, 1, 110)", kStatusOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.Sub("FILE.XTR"));
    PositionBlock block{};
    CreateAndOpen(block);
    for (double key : {1, 2, 3}) ASSERT_EQ(Insert(block, key), kStatusOk);
    ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
    sqlite3* db;
    ASSERT_EQ(sqlite3_open((dir_.Sub("FILE.XTR")).c_str(), &db), SQLITE_OK);
    std::string sql = std::string("UPDATE records SET data = ") + c.data +
                      " WHERE key = " + std::to_string(c.key);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);

    for (int8_t mode : {0, -2}) {
      EXPECT_EQ(Open(block, "FILE.XTR", mode), c.open) << "mode " << int{mode};
      if (c.open != kStatusOk) continue;
      EXPECT_EQ(Get(kOpGetFirst, block).status, kStatusOk);
      EXPECT_EQ(Get(kOpGetNext, block).status, kStatusIoError);
      EXPECT_EQ(Simple(kOpClose, block), kStatusOk);
    }
  }
  // An empty file has no ends to check.
  std::filesystem::remove(dir_.Sub("FILE.XTR"));
  PositionBlock block{};
  CreateAndOpen(block);
  EXPECT_EQ(Get(kOpGetFirst, block).status, kStatusEndOfFile);
}

}  // namespace
}  // namespace arpk::testing
