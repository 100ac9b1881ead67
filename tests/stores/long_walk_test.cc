// Walks longer than the shared store's batches, on both stores: each record
// once and in order up and down, the file as it stood when the walk began
// whatever other programs write meanwhile (and they do not wait for it),
// and whatever request comes in the middle of a walk (while the shared
// store has the next batch on its way) leaves the walk where the local
// store leaves it.
#include <functional>
#include <memory>
#include <vector>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

constexpr int kRecords = 1'000;  // batches of 64, 128, 256, 512 and more

class LongWalkTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    CreateAndOpen(block_);
    ASSERT_EQ(Simple(kOpBeginTransaction, block_), kStatusOk);  // one round trip per insert only
    for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(Insert(block_, k, uint8_t(k)), kStatusOk);
    ASSERT_EQ(Simple(kOpEndTransaction, block_), kStatusOk);
  }
  PositionBlock block_{};
};

TEST_P(LongWalkTest, EachRecordOnceInOrderBothWays) {
  for (bool up : {true, false}) {
    SCOPED_TRACE(up ? "up" : "down");
    std::vector<double> seen;
    bool whole = true;
    for (Read r = Get(up ? kOpGetFirst : kOpGetLast, block_); r.status == kStatusOk;
         r = Get(up ? kOpGetNext : kOpGetPrevious, block_)) {
      seen.push_back(r.key);
      whole = whole && r.record == MakeRecord(r.key, uint8_t(r.key));
    }
    ASSERT_EQ(seen.size(), size_t{kRecords});
    for (int i = 0; i < kRecords; ++i)
      ASSERT_EQ(seen[i], up ? i + 1 : kRecords - i) << "record " << i;
    EXPECT_TRUE(whole);
  }
}

TEST_P(LongWalkTest, ARequestInTheMiddleOfTheWalkLeavesItWhereItShould) {
  PositionBlock other{};
  ASSERT_EQ(Open(other, "FILE.XTR"), kStatusOk);
  struct Case {
    const char* name;
    int at;  // the walk's current key when the request comes
    std::function<void()> request;
    double next;  // what Get Next answers then
  } cases[] = {
      {"stat", 70,
       [&] {
         std::vector<uint8_t> buffer(400);
         uint16_t length = 400;
         std::array<uint8_t, 8> key{};
         ASSERT_EQ(store_.Request(kOpStat, block_, buffer, length, key, 0), kStatusOk);
       },
       71},
      {"unlock", 70, [&] { ASSERT_EQ(Simple(kOpUnlock, block_), kStatusOk); }, 71},
      {"locking read of the next", 2,
       [&] {
         ASSERT_EQ(Get(kOpGetNext + kLockBias, block_).key, 3);
         ASSERT_EQ(Simple(kOpUnlock, block_), kStatusOk);
       },
       4},
      {"get equal far ahead", 70, [&] { ASSERT_EQ(Get(kOpGetEqual, block_, 500).key, 500); }, 501},
      {"update of the current", 200,
       [&] { ASSERT_EQ(Write(kOpUpdate, block_, MakeRecord(200, 9)), kStatusOk); }, 201},
      {"delete of the current", 65, [&] { ASSERT_EQ(Simple(kOpDelete, block_), kStatusOk); }, 66},
      {"insert just ahead", 66, [&] { ASSERT_EQ(Insert(block_, 66.5), kStatusOk); }, 67},
      // Its own handle's write shows, as the walk searches afresh after it.
      {"another handle's insert, then a get equal", 100,
       [&] {
         ASSERT_EQ(Insert(other, 100.5), kStatusOk);
         ASSERT_EQ(Get(kOpGetEqual, block_, 100).key, 100);
       },
       100.5},
      {"a transaction begun and ended", 300,
       [&] {
         ASSERT_EQ(Simple(kOpBeginTransaction, block_), kStatusOk);
         ASSERT_EQ(Simple(kOpEndTransaction, block_), kStatusOk);
       },
       301},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = Get(kOpGetFirst, block_);
    while (r.status == kStatusOk && r.key < c.at) r = Get(kOpGetNext, block_);
    ASSERT_EQ(r.key, c.at);
    c.request();
    Read next = Get(kOpGetNext, block_);
    ASSERT_EQ(next.status, kStatusOk);
    EXPECT_EQ(next.key, c.next);
    // And the walk goes on to the end, every key after the last one.
    int steps = 0;
    double last = next.key;
    for (r = Get(kOpGetNext, block_); r.status == kStatusOk; r = Get(kOpGetNext, block_)) {
      EXPECT_GT(r.key, last);
      last = r.key;
      ++steps;
    }
    EXPECT_EQ(r.status, kStatusEndOfFile);
    EXPECT_EQ(last, kRecords);
    EXPECT_GT(steps, 0);
  }
}

TEST_P(LongWalkTest, AWalkReadsTheFileAsItStoodWhenItBegan) {
  std::unique_ptr<RecordRequests> other_program = MakeStore();
  RecordRequests* other = other_program.get();
  PositionBlock writer{};
  ASSERT_EQ(Open(writer, "FILE.XTR", 0, other), kStatusOk);
  std::vector<double> seen;
  Read r = Get(kOpGetFirst, block_);
  for (; r.status == kStatusOk; r = Get(kOpGetNext, block_)) {
    seen.push_back(r.key);
    EXPECT_EQ(r.record, MakeRecord(r.key, uint8_t(r.key))) << r.key;
    if (r.key == 100) {
      // Another program writes before and after the walk's place, in and
      // out of a transaction, and makes a file: none of it waits.
      ASSERT_EQ(Write(kOpInsert, writer, MakeRecord(2.5), other), kStatusOk);
      ASSERT_EQ(Write(kOpInsert, writer, MakeRecord(7'000'000), other), kStatusOk);
      ASSERT_EQ(Get(kOpGetEqual, writer, 600, other).status, kStatusOk);
      ASSERT_EQ(Write(kOpUpdate, writer, MakeRecord(600, 9), other), kStatusOk);
      ASSERT_EQ(Get(kOpGetEqual, writer, 500, other).status, kStatusOk);
      ASSERT_EQ(Simple(kOpDelete, writer, 0, other), kStatusOk);
      ASSERT_EQ(Simple(kOpBeginTransaction, writer, 0, other), kStatusOk);
      ASSERT_EQ(Write(kOpInsert, writer, MakeRecord(800.5), other), kStatusOk);
      ASSERT_EQ(Simple(kOpEndTransaction, writer, 0, other), kStatusOk);
      ASSERT_EQ(Create("OTHER.XTR", ArticleDefinition(), other), kStatusOk);
    }
    if (r.key == 300) {
      // A stat in the middle keeps the walk, and its view.
      std::vector<uint8_t> buffer(400);
      uint16_t length = 400;
      std::array<uint8_t, 8> key{};
      ASSERT_EQ(store_.Request(kOpStat, block_, buffer, length, key, 0), kStatusOk);
    }
  }
  EXPECT_EQ(r.status, kStatusEndOfFile);
  ASSERT_EQ(seen.size(), size_t{kRecords});
  for (int i = 0; i < kRecords; ++i) ASSERT_EQ(seen[i], i + 1) << "record " << i;
  // The next walk sees it all.
  EXPECT_EQ(Keys(block_).size(), size_t{kRecords + 2});
  EXPECT_EQ(Get(kOpGetEqual, block_, 600).record, MakeRecord(600, 9));
  ASSERT_EQ(Simple(kOpClose, writer, 0, other), kStatusOk);
}

TEST_P(LongWalkTest, AFileClosedInTheMiddleOfAWalkLeavesTheStoreFreeToWrite) {
  // The shared store's one connection served the walk: the walk ends with
  // the close, and what comes next is no part of its read-only view.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Get(i == 0 ? kOpGetFirst : kOpGetNext, block_).status, 0);
  ASSERT_EQ(Simple(kOpClose, block_), kStatusOk);
  EXPECT_EQ(Create("NEXT.XTR"), kStatusOk) << store_.FailureReason();
  PositionBlock next{};
  ASSERT_EQ(Open(next, "NEXT.XTR"), kStatusOk) << store_.FailureReason();
  EXPECT_EQ(Insert(next, 5), kStatusOk) << store_.FailureReason();
  EXPECT_EQ(Keys(next), std::vector<double>{5});
  ASSERT_EQ(Simple(kOpClose, next), kStatusOk);
}

INSTANTIATE_BACKENDS(LongWalkTest);

}  // namespace
}  // namespace arpk::testing
