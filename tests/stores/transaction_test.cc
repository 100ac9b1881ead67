// Transactions of a handle: committed together, aborted together, rolled
// back by Close and by the death of the writer, and what they refuse.
#include <signal.h>
#include <sqlite3.h>

#include <chrono>

#include "platform/host/signals.h"
#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

class TransactionTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    CreateAndOpen(a_);
    for (double k : {1, 2, 3}) ASSERT_EQ(Insert(a_, k), kStatusOk);
    ASSERT_EQ(Open(b_, "FILE.XTR"), kStatusOk);
  }
  // Inserts 100 to 199, updates 1, deletes 2.
  void Changes(PositionBlock& block) {
    for (int k = 100; k < 200; ++k) ASSERT_EQ(Insert(block, k), kStatusOk);
    ASSERT_EQ(Get(kOpGetEqual, block, 1).status, kStatusOk);
    ASSERT_EQ(Write(kOpUpdate, block, MakeRecord(1, 9)), kStatusOk);
    ASSERT_EQ(Get(kOpGetEqual, block, 2).status, kStatusOk);
    ASSERT_EQ(Simple(kOpDelete, block), kStatusOk);
  }
  PositionBlock a_{}, b_{};
  const std::vector<double> before_ = {1, 2, 3};
};

TEST_P(TransactionTest, EndMakesAllChangesVisibleTogether) {
  ASSERT_EQ(Simple(kOpBeginTransaction, a_), kStatusOk);
  Changes(a_);
  EXPECT_EQ(Keys(b_), before_);  // not yet
  EXPECT_EQ(Keys(a_).size(), 102u);
  ASSERT_EQ(Simple(kOpEndTransaction, a_), kStatusOk);
  EXPECT_EQ(Keys(b_).size(), 102u);
  EXPECT_EQ(Get(kOpGetEqual, b_, 1).record, MakeRecord(1, 9));
  EXPECT_EQ(Get(kOpGetEqual, b_, 2).status, kStatusKeyNotFound);
}

TEST_P(TransactionTest, AbortAndCloseUndoEverything) {
  ASSERT_EQ(Simple(kOpBeginTransaction, a_), kStatusOk);
  Changes(a_);
  ASSERT_EQ(Simple(kOpAbortTransaction, a_), kStatusOk);
  EXPECT_EQ(Keys(a_), before_);
  EXPECT_EQ(Get(kOpGetEqual, a_, 1).record, MakeRecord(1));

  ASSERT_EQ(Simple(kOpBeginTransaction, a_), kStatusOk);
  Changes(a_);
  ASSERT_EQ(Simple(kOpClose, a_), kStatusOk);
  EXPECT_EQ(Keys(b_), before_);
}

TEST_P(TransactionTest, AFailedWriteInsideLeavesTheRest) {
  ASSERT_EQ(Simple(kOpBeginTransaction, a_), kStatusOk);
  ASSERT_EQ(Insert(a_, 10), kStatusOk);
  EXPECT_EQ(Insert(a_, 10), kStatusDuplicateKey);
  ASSERT_EQ(Insert(a_, 11), kStatusOk);
  ASSERT_EQ(Simple(kOpEndTransaction, a_), kStatusOk);
  EXPECT_EQ(Keys(b_), (std::vector<double>{1, 2, 3, 10, 11}));
}

TEST_P(TransactionTest, Statuses) {
  EXPECT_EQ(Simple(kOpEndTransaction, a_), kStatusInvalidOperation);
  EXPECT_EQ(Simple(kOpAbortTransaction, a_), kStatusInvalidOperation);
  ASSERT_EQ(Simple(kOpBeginTransaction, a_), kStatusOk);
  EXPECT_EQ(Simple(kOpBeginTransaction, a_), kStatusInvalidOperation);
  PositionBlock none{};
  EXPECT_EQ(Simple(kOpBeginTransaction, none), kStatusFileNotOpen);
  if (!shared()) {
    // Another handle's write waits a little for the file, then gives up.
    EXPECT_EQ(Insert(b_, 50), kStatusFileLocked);
  } else {
    // The shared store locks rows, not the file: another handle's write to
    // a record the transaction changed waits a little, then gives up.
    ASSERT_EQ(Get(kOpGetEqual, a_, 3).status, kStatusOk);
    ASSERT_EQ(Write(kOpUpdate, a_, MakeRecord(3, 1)), kStatusOk);
    ASSERT_EQ(Get(kOpGetEqual, b_, 3).status, kStatusOk);
    EXPECT_EQ(Write(kOpUpdate, b_, MakeRecord(3, 2)), kStatusFileLocked);
  }
  EXPECT_EQ(Get(kOpGetEqual, b_, 3).status, kStatusOk);  // reads go on
  // Another handle's transaction waits its turn: its begin is refused at
  // once, so that its writer may try again, not half-way through.
  EXPECT_EQ(Simple(kOpBeginTransaction, b_), kStatusFileLocked);
  ASSERT_EQ(Simple(kOpEndTransaction, a_), kStatusOk);
  EXPECT_EQ(Insert(b_, 50), kStatusOk);
  ASSERT_EQ(Simple(kOpBeginTransaction, b_), kStatusOk);
  EXPECT_EQ(Simple(kOpEndTransaction, b_), kStatusOk);
}

// The local store's file after a writer's death: a test of the SQLite file.
class LocalTransactionTest : public TransactionTest {};

TEST_P(LocalTransactionTest, AWriterKilledMidTransactionLeavesTheFileValid) {
  ASSERT_EQ(Simple(kOpClose, a_), kStatusOk);
  ASSERT_EQ(Simple(kOpClose, b_), kStatusOk);
  // The child commits one transaction, then is killed in the middle of a
  // second one large enough to spill into the log before its commit.
  ChildProcess child([&](ChildProcess& self) {
    RecordStore store(dir_.path());
    PositionBlock block{};
    if (Open(block, "FILE.XTR", 0, &store) != kStatusOk) return 1;
    // What the child's steps did is checked by what the parent finds.
    (void)Simple(kOpBeginTransaction, block, 0, &store);
    for (int k = 1000; k < 1010; ++k) (void)Write(kOpInsert, block, MakeRecord(k), &store);
    self.Send(Simple(kOpEndTransaction, block, 0, &store));
    (void)Simple(kOpBeginTransaction, block, 0, &store);
    for (int k = 0; k < 40000; ++k) (void)Write(kOpInsert, block, MakeRecord(5000 + k), &store);
    (void)Write(kOpUpdate, block, MakeRecord(5000 + 39999, 1), &store);
    self.Send(0);
    self.Receive();  // until killed
    return 0;
  });
  ASSERT_EQ(child.Receive(), kStatusOk);
  ASSERT_EQ(child.Receive(), 0);
  // Uncommitted pages lie in the log when the writer dies.
  EXPECT_GT(std::filesystem::file_size(dir_.Sub("FILE.XTR-wal")), 1'000'000u);
  child.Kill();
  EXPECT_EQ(child.Wait(), -1);

  ASSERT_EQ(Open(a_, "FILE.XTR"), kStatusOk);
  std::vector<double> expected = before_;
  for (int k = 1000; k < 1010; ++k) expected.push_back(k);
  EXPECT_EQ(Keys(a_), expected);
  ASSERT_EQ(Insert(a_, 5000), kStatusOk);  // and it takes writes
  ASSERT_EQ(Simple(kOpClose, a_), kStatusOk);

  sqlite3* db;
  ASSERT_EQ(sqlite3_open((dir_.Sub("FILE.XTR")).c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_P(LocalTransactionTest, APendingSignalEndsTheWaitForAnotherHandlesCommit) {
  ASSERT_EQ(Simple(kOpBeginTransaction, a_), kStatusOk);
  ASSERT_EQ(Insert(a_, 10), kStatusOk);
  // In a process of its own, as a noted signal stays noted: its write waits
  // for this transaction, which it would wait out for 2 s without it.
  ChildProcess child([&](ChildProcess& self) {
    RecordStore store(dir_.path());
    PositionBlock block{};
    if (Open(block, "FILE.XTR", 0, &store) != kStatusOk) return 1;
    InstallSignalHandlers();
    raise(SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    self.Send(Write(kOpInsert, block, MakeRecord(50), &store));
    self.Send(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
    return 0;
  });
  EXPECT_EQ(child.Receive(), kStatusFileLocked);
  EXPECT_EQ(child.Receive(), 1) << "the write waited on after the signal";
  EXPECT_EQ(child.Wait(), 0);
}

TEST_P(LocalTransactionTest, TheCommitReturnsBeforeTheLogIsFoldedIntoTheFile) {
  const auto file_size = [&] { return std::filesystem::file_size(dir_.Sub("FILE.XTR")); };
  const auto before = file_size();
  ASSERT_EQ(Simple(kOpBeginTransaction, a_), kStatusOk);
  for (int k = 0; k < 40000; ++k) ASSERT_EQ(Write(kOpInsert, a_, MakeRecord(5000 + k)), kStatusOk);
  ASSERT_EQ(Simple(kOpEndTransaction, a_), kStatusOk);
  // Everything is stored (another handle sees it) while the file itself
  // has not grown yet: a signal now loses nothing and the caller knows.
  EXPECT_EQ(file_size(), before);
  EXPECT_EQ(Keys(b_).size(), before_.size() + 40000);
  ASSERT_EQ(Simple(kOpClose, a_), kStatusOk);
  ASSERT_EQ(Simple(kOpClose, b_), kStatusOk);
  EXPECT_GT(file_size(), before);  // folded in by the last to close
}

INSTANTIATE_BACKENDS(TransactionTest);
INSTANTIATE_TEST_SUITE_P(Local, LocalTransactionTest, ::testing::Values(Backend::kLocal),
                         BackendName);

}  // namespace
}  // namespace arpk::testing
