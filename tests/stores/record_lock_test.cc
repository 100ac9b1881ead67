// Single-record locks: taken by a locking read, seen by every other handle
// of this and of other processes, released by Unlock, by a locking read of
// another record, by Close and by the end of the process.
#include <cmath>
#include <limits>

#include "sqlite_store/record_locks.h"
#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

constexpr uint16_t kLockEqual = kOpGetEqual + kLockBias;

class RecordLockTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    CreateAndOpen(a_);
    for (double k : {10, 20, 30}) ASSERT_EQ(Insert(a_, k), kStatusOk);
    ASSERT_EQ(Open(b_, "FILE.XTR"), kStatusOk);
  }
  PositionBlock a_{}, b_{};
};

TEST_P(RecordLockTest, ALockedRecordRefusesOtherHandles) {
  ASSERT_EQ(Get(kLockEqual, a_, 20).status, kStatusOk);
  EXPECT_EQ(Get(kLockEqual, b_, 20).status, kStatusRecordLocked);
  EXPECT_EQ(Get(kOpGetFirst + kLockBias, b_).key, 10);
  EXPECT_EQ(Get(kOpGetNext + kLockBias, b_).status, kStatusRecordLocked);
  EXPECT_EQ(Get(kOpGetLast + kLockBias, b_).key, 30);
  EXPECT_EQ(Get(kOpGetPrevious + kLockBias, b_).status, kStatusRecordLocked);

  // Plain reads ignore locks; writes to the record do not.
  Read r = Get(kOpGetEqual, b_, 20);
  ASSERT_EQ(r.status, kStatusOk);
  EXPECT_EQ(Write(kOpUpdate, b_, r.record), kStatusRecordLocked);
  EXPECT_EQ(Simple(kOpDelete, b_), kStatusRecordLocked);
  // The holder itself may write it.
  ASSERT_EQ(Get(kOpGetEqual, a_, 20).status, kStatusOk);
  EXPECT_EQ(Write(kOpUpdate, a_, MakeRecord(20, 1)), kStatusOk);
  EXPECT_EQ(Get(kLockEqual, a_, 20).status, kStatusOk);  // taking it again is fine
}

TEST_P(RecordLockTest, WhatReleasesALock) {
  ASSERT_EQ(Get(kLockEqual, a_, 20).status, kStatusOk);
  ASSERT_EQ(Simple(kOpUnlock, a_), kStatusOk);
  EXPECT_EQ(Get(kLockEqual, b_, 20).status, kStatusOk);
  ASSERT_EQ(Simple(kOpUnlock, b_), kStatusOk);
  EXPECT_EQ(Simple(kOpUnlock, b_), kStatusOk);  // nothing held: nothing to do

  ASSERT_EQ(Get(kLockEqual, a_, 20).status, kStatusOk);
  ASSERT_EQ(Get(kLockEqual, a_, 30).status, kStatusOk);  // a locking read of another record
  EXPECT_EQ(Get(kLockEqual, b_, 20).status, kStatusOk);
  EXPECT_EQ(Get(kLockEqual, b_, 30).status, kStatusRecordLocked);

  ASSERT_EQ(Simple(kOpClose, a_), kStatusOk);
  EXPECT_EQ(Get(kLockEqual, b_, 30).status, kStatusOk);
}

TEST_P(RecordLockTest, ARefusedLockingReadKeepsTheLockHeld) {
  ASSERT_EQ(Get(kLockEqual, a_, 20).status, kStatusOk);
  ASSERT_EQ(Get(kLockEqual, b_, 30).status, kStatusOk);
  EXPECT_EQ(Get(kLockEqual, a_, 30).status, kStatusRecordLocked);
  EXPECT_EQ(Get(kLockEqual, a_, 25).status, kStatusKeyNotFound);
  EXPECT_EQ(Get(kLockEqual, b_, 20).status, kStatusRecordLocked);
}

TEST_P(RecordLockTest, LocksBetweenProcesses) {
  // Nothing open across the fork; the child waits for the test's word
  // before it opens anything.
  ASSERT_EQ(Simple(kOpClose, a_), kStatusOk);
  ASSERT_EQ(Simple(kOpClose, b_), kStatusOk);
  ChildProcess child([&](ChildProcess& self) {
    if (self.Receive() != 1) return 1;
    std::unique_ptr<RecordRequests> store = MakeStore();  // another program
    PositionBlock block{};
    self.Send(Open(block, "FILE.XTR", 0, store.get()));
    self.Send(Get(kLockEqual, block, 20, store.get()).status);
    Read r = Get(kOpGetEqual, block, 20, store.get());
    self.Send(r.status);
    self.Send(Write(kOpUpdate, block, r.record, store.get()));
    // And it sees what the other program writes.
    self.Send(static_cast<int>(KeyOf(Get(kOpGetLast, block, 0, store.get()).record)));
    if (self.Receive() != 2) return 1;
    self.Send(Get(kLockEqual, block, 20, store.get()).status);
    self.Receive();  // held until killed
    return 0;
  });
  ASSERT_EQ(Open(a_, "FILE.XTR"), kStatusOk);
  ASSERT_EQ(Open(b_, "FILE.XTR"), kStatusOk);
  ASSERT_EQ(Get(kLockEqual, a_, 20).status, kStatusOk);
  ASSERT_EQ(Insert(b_, 40), kStatusOk);
  child.Send(1);
  EXPECT_EQ(child.Receive(), kStatusOk);            // open
  EXPECT_EQ(child.Receive(), kStatusRecordLocked);  // locking read
  EXPECT_EQ(child.Receive(), kStatusOk);            // plain read
  EXPECT_EQ(child.Receive(), kStatusRecordLocked);  // update
  EXPECT_EQ(child.Receive(), 40);                   // the record this program wrote
  ASSERT_EQ(Simple(kOpClose, a_), kStatusOk);
  child.Send(2);
  EXPECT_EQ(child.Receive(), kStatusOk);  // the close released it
  EXPECT_EQ(Get(kLockEqual, b_, 20).status, kStatusRecordLocked);
  child.Kill();
  child.Wait();
  // The end of the process did; the server notices a dropped connection
  // a moment later.
  int16_t status = Get(kLockEqual, b_, 20).status;
  for (int i = 0; shared() && status == kStatusRecordLocked && i < 500; ++i) {
    usleep(10'000);
    status = Get(kLockEqual, b_, 20).status;
  }
  EXPECT_EQ(status, kStatusOk);
}

INSTANTIATE_BACKENDS(RecordLockTest);

TEST(LockOffsetTest, OneByteAKeyFarAboveSqlitesLocks) {
  const double inf = std::numeric_limits<double>::infinity();
  const off_t kSqliteLocksEnd = 0x40000000 + 512;
  std::vector<double> keys = {0,       1,
                              -1,      2,
                              1234,    -1234,
                              1e15,    4503599627370495.0,
                              inf,     -inf,
                              0.5,     1e-300,
                              -1e-300, std::numeric_limits<double>::max()};
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_GT(LockOffset(keys[i]), kSqliteLocksEnd) << keys[i];
    for (size_t j = i + 1; j < keys.size(); ++j)
      EXPECT_NE(LockOffset(keys[i]), LockOffset(keys[j])) << keys[i] << " " << keys[j];
  }
  EXPECT_EQ(LockOffset(-0.0), LockOffset(0.0));
  // Keys a last fraction bit apart share their byte.
  EXPECT_EQ(LockOffset(1.0), LockOffset(std::nextafter(1.0, 2.0)));
}

}  // namespace
}  // namespace arpk::testing
