// The position a handle keeps: Get Next and Get Previous move from where
// the current record stood, also after it was deleted, and a walk that
// steps its live statement stays right around this handle's own writes.
#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

class PositioningTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    CreateAndOpen(block_);
    for (int k = 1; k <= 5; ++k) ASSERT_EQ(Insert(block_, k * 10), kStatusOk);
  }
  PositionBlock block_{};
};

TEST_P(PositioningTest, AfterDeletingTheCurrentRecord) {
  struct Case {
    double deleted;
    uint16_t then;
    int16_t status;
    double found;
  } cases[] = {
      {30, kOpGetNext, kStatusOk, 40},           {30, kOpGetPrevious, kStatusOk, 20},
      {10, kOpGetPrevious, kStatusEndOfFile, 0}, {10, kOpGetNext, kStatusOk, 20},
      {50, kOpGetNext, kStatusEndOfFile, 0},     {50, kOpGetPrevious, kStatusOk, 40},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Get(kOpGetEqual, block_, c.deleted).status, kStatusOk);
    ASSERT_EQ(Simple(kOpDelete, block_), kStatusOk);
    Read r = Get(c.then, block_);
    EXPECT_EQ(r.status, c.status) << c.deleted << " " << c.then;
    if (c.status == kStatusOk) {
      EXPECT_EQ(r.key, c.found) << c.deleted << " " << c.then;
    }
    ASSERT_EQ(Insert(block_, c.deleted), kStatusOk);  // as it was
  }
}

TEST_P(PositioningTest, DeletingWhileWalking) {
  // Delete every other record during a walk: the walk still sees each
  // record once.
  std::vector<double> seen;
  bool drop = false;
  for (Read r = Get(kOpGetFirst, block_); r.status == kStatusOk; r = Get(kOpGetNext, block_)) {
    seen.push_back(r.key);
    drop = !drop;
    if (drop) {
      ASSERT_EQ(Simple(kOpDelete, block_), kStatusOk);
    }
  }
  EXPECT_EQ(seen, (std::vector<double>{10, 20, 30, 40, 50}));
  EXPECT_EQ(Keys(block_), (std::vector<double>{20, 40}));
}

TEST_P(PositioningTest, DeletingTheNeighbourAndEverything) {
  ASSERT_EQ(Get(kOpGetEqual, block_, 30).status, kStatusOk);
  PositionBlock other{};
  ASSERT_EQ(Open(other, "FILE.XTR"), kStatusOk);
  ASSERT_EQ(Get(kOpGetEqual, other, 40).status, kStatusOk);
  ASSERT_EQ(Simple(kOpDelete, other), kStatusOk);
  EXPECT_EQ(Get(kOpGetNext, block_).key, 50);

  for (Read r = Get(kOpGetFirst, other); r.status == kStatusOk; r = Get(kOpGetFirst, other))
    ASSERT_EQ(Simple(kOpDelete, other), kStatusOk);
  EXPECT_EQ(Get(kOpGetNext, block_).status, kStatusEndOfFile);
  EXPECT_EQ(Get(kOpGetPrevious, block_).status, kStatusEndOfFile);
  // The record this handle read is gone: nothing to update or delete.
  EXPECT_EQ(Write(kOpUpdate, block_, MakeRecord(50)), kStatusInvalidPositioning);
  EXPECT_EQ(Simple(kOpDelete, block_), kStatusInvalidPositioning);
}

TEST_P(PositioningTest, FailedReadKeepsThePosition) {
  ASSERT_EQ(Get(kOpGetEqual, block_, 20).status, kStatusOk);
  EXPECT_EQ(Get(kOpGetEqual, block_, 25).status, kStatusKeyNotFound);
  EXPECT_EQ(Get(kOpGetLessThan, block_, 10).status, kStatusKeyNotFound);
  EXPECT_EQ(Insert(block_, 20), kStatusDuplicateKey);
  EXPECT_EQ(Get(kOpGetNext, block_).key, 30);
}

TEST_P(PositioningTest, OwnWritesDuringAWalkAreSeen) {
  ASSERT_EQ(Get(kOpGetFirst, block_).key, 10);
  ASSERT_EQ(Get(kOpGetNext, block_).key, 20);  // the walk's statement is live now
  ASSERT_EQ(Insert(block_, 35), kStatusOk);    // and the insert makes 35 current
  EXPECT_EQ(Get(kOpGetNext, block_).key, 40);
  EXPECT_EQ(Get(kOpGetPrevious, block_).key, 35);
  ASSERT_EQ(Write(kOpUpdate, block_, MakeRecord(35, 7)), kStatusOk);
  Read r = Get(kOpGetPrevious, block_);
  EXPECT_EQ(r.key, 30);
  EXPECT_EQ(Get(kOpGetNext, block_).record, MakeRecord(35, 7));
}

TEST_P(PositioningTest, AWalkReadsTheFileAsItStoodWhenItBegan) {
  PositionBlock other{};
  ASSERT_EQ(Open(other, "FILE.XTR"), kStatusOk);
  ASSERT_EQ(Get(kOpGetFirst, block_).key, 10);
  ASSERT_EQ(Get(kOpGetNext, block_).key, 20);
  ASSERT_EQ(Insert(other, 25), kStatusOk);
  EXPECT_EQ(Get(kOpGetNext, block_).key, 30);  // stepping on, in its snapshot
  // Anything else ends the walk's statement; the next step searches afresh.
  ASSERT_EQ(Get(kOpGetEqual, block_, 20).status, kStatusOk);
  EXPECT_EQ(Get(kOpGetNext, block_).key, 25);
}

TEST_P(PositioningTest, ALockingReadSeesAnotherHandlesUpdate) {
  PositionBlock other{};
  ASSERT_EQ(Open(other, "FILE.XTR"), kStatusOk);
  ASSERT_EQ(Get(kOpGetFirst, block_).key, 10);
  ASSERT_EQ(Get(kOpGetNext, block_).key, 20);
  ASSERT_EQ(Get(kOpGetEqual, other, 30).status, kStatusOk);
  ASSERT_EQ(Write(kOpUpdate, other, MakeRecord(30, 3)), kStatusOk);
  Read r = Get(kOpGetNext + kLockBias, block_);
  ASSERT_EQ(r.status, kStatusOk);
  EXPECT_EQ(r.record, MakeRecord(30, 3));
}

INSTANTIATE_BACKENDS(PositioningTest);

}  // namespace
}  // namespace arpk::testing
