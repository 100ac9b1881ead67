// A walk on the shared store: a damaged row in the middle of a batch ends
// the walk at that row, every row before it delivered, as on a local file;
// and a walk held still (the operator thinking over the abort question)
// is not ended by the server's limit for idle transactions.
#include <chrono>
#include <thread>
#include <vector>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

constexpr int kRecords = 507;

class SharedWalkTest : public StoreTest {
 protected:
  SharedWalkTest() : StoreTest(Backend::kShared) {}
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    CreateAndOpen(block_);
    ASSERT_EQ(Simple(kOpBeginTransaction, block_), kStatusOk);
    for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(Insert(block_, k), kStatusOk);
    ASSERT_EQ(Simple(kOpEndTransaction, block_), kStatusOk);
  }
  // The keys a walk from the first record reads, and the status it ends with.
  std::vector<double> Walk(int16_t& end) {
    std::vector<double> keys;
    Read r = Get(kOpGetFirst, block_);
    for (; r.status == kStatusOk; r = Get(kOpGetNext, block_)) keys.push_back(r.key);
    end = r.status;
    return keys;
  }
  PositionBlock block_{};
};

TEST_F(SharedWalkTest, ADamagedRowEndsTheWalkAfterEveryRowBeforeIt) {
  // 448 lies in the walk's fourth batch (64, 128, 256, ...), not at its start.
  ASSERT_TRUE(database_.Exec("UPDATE arpk_records SET data = '\\x00' WHERE key = 448"));
  int16_t end = 0;
  std::vector<double> keys = Walk(end);
  EXPECT_EQ(end, kStatusIoError);
  ASSERT_EQ(keys.size(), 447u);
  EXPECT_EQ(keys.back(), 447);
}

TEST_F(SharedWalkTest, AWalkHeldStillOutlastsTheServersIdleLimit) {
  // A server (or a session) that ends transactions idle for a second.
  SharedStore store(database_.conninfo() + " options='-csearch_path=" + database_.schema() +
                    " -cidle_in_transaction_session_timeout=1000'");
  PositionBlock block{};
  ASSERT_EQ(Open(block, "FILE.XTR", 0, &store), kStatusOk);
  Read r = Get(kOpGetFirst, block, 0, &store);
  for (int i = 0; i < 100 && r.status == kStatusOk; ++i) r = Get(kOpGetNext, block, 0, &store);
  ASSERT_EQ(r.key, 101);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  int count = 101;
  for (r = Get(kOpGetNext, block, 0, &store); r.status == kStatusOk;
       r = Get(kOpGetNext, block, 0, &store))
    ++count;
  EXPECT_EQ(r.status, kStatusEndOfFile);
  EXPECT_EQ(count, kRecords);
}

}  // namespace
}  // namespace arpk::testing
