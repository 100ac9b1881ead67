// Record locks of the shared store name the whole key: two different
// records never conflict (whatever their keys, in whichever file or
// schema), the same record always does, and a lock goes when its
// connection drops. A store made before lock names gets their table at the
// first lock. Skipped without a PostgreSQL server (ARPK_TEST_PG unset).
#include <unistd.h>

#include <cmath>
#include <limits>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

constexpr uint16_t kLockEqual = kOpGetEqual + kLockBias;

class SharedRecordLockTest : public StoreTest {
 protected:
  SharedRecordLockTest() : StoreTest(Backend::kShared) {}
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    other_ = MakeStore();
  }
  // Puts `keys` into `name` (made when missing) through the test's store.
  void Fill(const std::string& name, std::initializer_list<double> keys) {
    PositionBlock block{};
    int16_t opened = Open(block, name);
    if (opened == kStatusFileNotFound) {
      ASSERT_EQ(Create(name), kStatusOk);
      opened = Open(block, name);
    }
    ASSERT_EQ(opened, kStatusOk);
    for (double k : keys) ASSERT_EQ(Insert(block, k), kStatusOk) << k;
    ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  }
  std::unique_ptr<RecordRequests> other_;  // another program
};

TEST_F(SharedRecordLockTest, TwoRecordsNeverShareALockAndOneRecordAlwaysDoes) {
  const double max = std::numeric_limits<double>::max();
  struct Case {
    const char* what;
    const char* held_file;
    double held;
    const char* tried_file;
    double tried;
    bool conflict;
  };
  const Case cases[] = {
      {"a number of 32 bits and one above", "A.XTR", 6, "A.XTR", 2147496463.0, false},
      {"a fraction and a whole number", "A.XTR", 0.5, "A.XTR", 1071644672.0, false},
      {"one last bit apart", "A.XTR", 1.0, "A.XTR", std::nextafter(1.0, 2.0), false},
      {"the largest, both signs", "A.XTR", max, "A.XTR", -max, false},
      {"one key in two files", "A.XTR", 6, "DATA\\A.XTR", 6, false},
      {"the same record", "A.XTR", 2147496463.0, "A.XTR", 2147496463.0, true},
      {"zero and minus zero", "A.XTR", 0.0, "A.XTR", -0.0, true},
  };
  Fill("A.XTR", {6, 2147496463.0, 0.5, 1071644672.0, 1.0, std::nextafter(1.0, 2.0), max, -max, 0});
  Fill("DATA\\A.XTR", {6});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PositionBlock held{}, tried{};
    ASSERT_EQ(Open(held, c.held_file), kStatusOk);
    ASSERT_EQ(Open(tried, c.tried_file, 0, other_.get()), kStatusOk);
    ASSERT_EQ(Get(kLockEqual, held, c.held).status, kStatusOk);
    EXPECT_EQ(Get(kLockEqual, tried, c.tried, other_.get()).status,
              c.conflict ? kStatusRecordLocked : kStatusOk);
    ASSERT_EQ(Simple(kOpClose, held), kStatusOk);
    ASSERT_EQ(Simple(kOpClose, tried, 0, other_.get()), kStatusOk);
  }
}

TEST_F(SharedRecordLockTest, StoresInTwoSchemasNeverShareALock) {
  Fill("A.XTR", {6});
  TestDatabase elsewhere;  // the same file, the same entry number, in another schema
  std::unique_ptr<RecordRequests> there = elsewhere.MakeStore();
  PositionBlock block{}, held{}, tried{};
  auto key = FileName("A.XTR");
  uint16_t length = 400;
  std::array<uint8_t, 400> definition = ArticleDefinition();
  ASSERT_EQ(there->Request(kOpCreate, block, definition, length, key, 0), kStatusOk);
  ASSERT_EQ(Open(tried, "A.XTR", 0, there.get()), kStatusOk);
  ASSERT_EQ(Write(kOpInsert, tried, MakeRecord(6), there.get()), kStatusOk);

  ASSERT_EQ(Open(held, "A.XTR"), kStatusOk);
  ASSERT_EQ(Get(kLockEqual, held, 6).status, kStatusOk);
  EXPECT_EQ(Get(kLockEqual, tried, 6, there.get()).status, kStatusOk);
  ASSERT_EQ(Simple(kOpClose, tried, 0, there.get()), kStatusOk);
}

TEST_F(SharedRecordLockTest, ALockTakenInsideATransactionIsEveryonesToSee) {
  Fill("A.XTR", {6});
  // The store's one connection serves the handle; the lock's name must not
  // be made inside the handle's transaction, where no other store sees it.
  PositionBlock held{}, tried{};
  ASSERT_EQ(Open(held, "A.XTR"), kStatusOk);
  ASSERT_EQ(Open(tried, "A.XTR", 0, other_.get()), kStatusOk);
  ASSERT_EQ(Simple(kOpBeginTransaction, held), kStatusOk);
  ASSERT_EQ(Get(kLockEqual, held, 6).status, kStatusOk);
  EXPECT_EQ(Get(kLockEqual, tried, 6, other_.get()).status, kStatusRecordLocked);
  ASSERT_EQ(Simple(kOpAbortTransaction, held), kStatusOk);
}

TEST_F(SharedRecordLockTest, ALockGoesWithItsConnectionAndAnOldStoreGetsItsTable) {
  Fill("A.XTR", {6});
  // A store made before lock names had no table for them.
  ASSERT_TRUE(database_.Exec("DROP TABLE arpk_lock_keys"));
  PositionBlock held{}, tried{};
  ASSERT_EQ(Open(held, "A.XTR"), kStatusOk);
  ASSERT_EQ(Open(tried, "A.XTR", 0, other_.get()), kStatusOk);
  ASSERT_EQ(Get(kLockEqual, held, 6).status, kStatusOk);
  ASSERT_EQ(Get(kLockEqual, tried, 6, other_.get()).status, kStatusRecordLocked);

  // The holder's connection drops; the server notices a moment later.
  ASSERT_TRUE(database_.Exec(
      "SELECT pg_terminate_backend(pid) FROM pg_locks WHERE locktype = 'advisory' AND "
      "objsubid = 2 AND classid = 'arpk_lock_keys'::regclass::oid AND granted"));
  int16_t status = kStatusRecordLocked;
  for (int i = 0; status == kStatusRecordLocked && i < 500; ++i) {
    status = Get(kLockEqual, tried, 6, other_.get()).status;
    if (status == kStatusRecordLocked) usleep(10'000);
  }
  EXPECT_EQ(status, kStatusOk);
}

}  // namespace
}  // namespace arpk::testing
