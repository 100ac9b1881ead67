// Reading and writing records: each operation's success and its statuses,
// the key from the record bytes, the returned data length and key buffer,
// walks in key order and the checks on key numbers and buffers.
#include <cmath>
#include <limits>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

// Checks single requests and short runs of them against one open file, which SetUp makes anew for
// each test. The requests go through block_, and the place one of them leaves in the file is where
// the next starts, so their order within a test is part of what it checks. Most tests use the
// fixture's helpers; where a length, buffer or key number has to be wrong on its own, they call
// store_.Request directly.
class RecordsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp returns from that function alone; without this check the file would
    // still be created and opened.
    if (IsSkipped()) return;
    CreateAndOpen(block_);
  }
  PositionBlock block_{};
};

TEST_P(RecordsTest, InsertThenGetEqualReturnsTheBytes) {
  Record record = MakeRecord(1234, 0x5A);
  // Gives bytes 12 to 99 a different value each, so a shifted or swapped byte shows in the
  // comparison. The record is still found under 1234, so its key lies outside that range.
  for (int i = 12; i < 100; ++i) record[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(Write(kOpInsert, block_, record), kStatusOk);
  Read r = Get(kOpGetEqual, block_, 1234);
  ASSERT_EQ(r.status, kStatusOk);
  EXPECT_EQ(r.record, record);
  EXPECT_EQ(r.length, kRecordLength);
  EXPECT_EQ(r.key, 1234);
}

TEST_P(RecordsTest, WriteStatuses) {
  ASSERT_EQ(Insert(block_, 5), kStatusOk);
  uint16_t length = 110;
  Record record = MakeRecord(6);
  std::array<uint8_t, 8> key{};
  EXPECT_EQ(store_.Request(kOpInsert, block_, record, length, key, 0), kStatusRecordLengthError);
  // Buffer and stated length agree at 112 here, so it is the length itself that is refused, not a
  // mismatch between the two.
  length = 112;
  std::array<uint8_t, 112> longer{};
  EXPECT_EQ(store_.Request(kOpInsert, block_, longer, length, key, 0), kStatusRecordLengthError);
  length = kRecordLength;  // stated, but the buffer is shorter
  EXPECT_EQ(store_.Request(kOpInsert, block_, std::span(record).first(50), length, key, 0),
            kStatusDataBufferShort);
  EXPECT_EQ(Insert(block_, 5), kStatusDuplicateKey);
  // The file holds just key 5, yet NaN gets the duplicate status: here that status does not prove
  // that an equal key is stored.
  EXPECT_EQ(Insert(block_, std::numeric_limits<double>::quiet_NaN()), kStatusDuplicateKey);
  EXPECT_EQ(store_.Request(kOpInsert, block_, record, length, key, 1), kStatusInvalidKeyNumber);
  EXPECT_EQ(Keys(block_), std::vector<double>{5});
}

TEST_P(RecordsTest, UpdateAndDeleteWorkOnTheCurrentRecord) {
  ASSERT_EQ(Insert(block_, 1), kStatusOk);
  ASSERT_EQ(Insert(block_, 2), kStatusOk);
  // The insert left 2 current. Without this get, the update to key 1 would count as a key change.
  ASSERT_EQ(Get(kOpGetEqual, block_, 1).status, kStatusOk);
  EXPECT_EQ(Write(kOpUpdate, block_, MakeRecord(1, 9)), kStatusOk);
  // No record has key 3, so the refusal is for changing the key, not for a clash.
  EXPECT_EQ(Write(kOpUpdate, block_, MakeRecord(3, 9)), kStatusKeyNotModifiable);
  EXPECT_EQ(Write(kOpUpdate, block_, MakeRecord(std::nan(""))), kStatusDuplicateKey);
  EXPECT_EQ(Get(kOpGetEqual, block_, 1).record, MakeRecord(1, 9));

  EXPECT_EQ(Simple(kOpDelete, block_), kStatusOk);
  // A delete leaves no current record, so neither a second delete nor an update has anything to
  // work on.
  EXPECT_EQ(Simple(kOpDelete, block_), kStatusInvalidPositioning);
  EXPECT_EQ(Write(kOpUpdate, block_, MakeRecord(1, 9)), kStatusInvalidPositioning);
  // Keys also moves the position: its walk leaves 2 current, which the successful delete below
  // relies on.
  EXPECT_EQ(Keys(block_), std::vector<double>{2});
  // Delete needs no data; the key number must name the key.
  EXPECT_EQ(Simple(kOpDelete, block_, 1), kStatusInvalidKeyNumber);
  EXPECT_EQ(Simple(kOpDelete, block_), kStatusOk);
  EXPECT_TRUE(Keys(block_).empty());
}

TEST_P(RecordsTest, InsertMakesTheNewRecordCurrent) {
  ASSERT_EQ(Insert(block_, 10), kStatusOk);
  ASSERT_EQ(Insert(block_, 30), kStatusOk);
  ASSERT_EQ(Insert(block_, 20, 4), kStatusOk);
  // From 20 the next key is 30, although 30 was inserted earlier: the position follows key order,
  // not insertion order.
  EXPECT_EQ(Get(kOpGetNext, block_).key, 30);
  ASSERT_EQ(Insert(block_, 20.5), kStatusOk);
  EXPECT_EQ(Get(kOpGetPrevious, block_).key, 20);
  // An update must keep the current key, so its success with 20 shows that the get moved the
  // position off 20.5.
  EXPECT_EQ(Write(kOpUpdate, block_, MakeRecord(20, 5)), kStatusOk);
}

TEST_P(RecordsTest, WithoutPosition) {
  ASSERT_EQ(Insert(block_, 1), kStatusOk);
  // The insert made its record current; closing and reopening gives a handle that has no position
  // yet.
  ASSERT_EQ(Simple(kOpClose, block_), kStatusOk);
  ASSERT_EQ(Open(block_, "FILE.XTR"), kStatusOk);
  EXPECT_EQ(Get(kOpGetNext, block_).status, kStatusInvalidPositioning);
  EXPECT_EQ(Get(kOpGetPrevious, block_).status, kStatusInvalidPositioning);
  EXPECT_EQ(Simple(kOpDelete, block_), kStatusInvalidPositioning);
  EXPECT_EQ(Write(kOpUpdate, block_, MakeRecord(1)), kStatusInvalidPositioning);
}

TEST_P(RecordsTest, GetStatuses) {
  for (double k : {10, 20, 30}) ASSERT_EQ(Insert(block_, k), kStatusOk);
  struct Case {
    const char* what;
    uint16_t op;
    double key;
    int16_t status;
    // Compared only when the status is kStatusOk; the 0 in the other rows is a filler.
    double found;
  } cases[] = {
      {"equal", kOpGetEqual, 20, kStatusOk, 20},
      {"equal, missing", kOpGetEqual, 25, kStatusKeyNotFound, 0},
      {"equal, not a number", kOpGetEqual, std::nan(""), kStatusKeyNotFound, 0},
      {"less than", kOpGetLessThan, 25, kStatusOk, 20},
      {"less than, equal key", kOpGetLessThan, 20, kStatusOk, 10},
      {"less than the first", kOpGetLessThan, 10, kStatusKeyNotFound, 0},
      {"first", kOpGetFirst, 0, kStatusOk, 10},
      {"last", kOpGetLast, 0, kStatusOk, 30},
      {"locked equal", kOpGetEqual + kLockBias, 30, kStatusOk, 30},
      {"locked less than", kOpGetLessThan + kLockBias, 30, kStatusOk, 20},
      {"unknown operation", 8, 0, kStatusInvalidOperation, 0},
      {"unknown operation", 11, 0, kStatusInvalidOperation, 0},
      {"unknown operation", 99, 0, kStatusInvalidOperation, 0},
      {"lock bias on a write", kOpInsert + kLockBias, 0, kStatusInvalidOperation, 0},
      {"lock bias on a lock bias", kOpGetFirst + 2 * kLockBias, 0, kStatusInvalidOperation, 0},
  };
  // All rows share one handle, but none uses a relative get, so no row depends on where the one
  // before it stopped.
  for (const Case& c : cases) {
    Read r = Get(c.op, block_, c.key);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == kStatusOk) {
      EXPECT_EQ(r.key, c.found) << c.what;
      EXPECT_EQ(KeyOf(r.record), c.found) << c.what;
      EXPECT_EQ(r.length, kRecordLength) << c.what;
    } else if (c.status != kStatusInvalidOperation) {
      // A get that finds nothing sets the length to 0. For an invalid operation the length is left
      // unchecked.
      EXPECT_EQ(r.length, 0) << c.what;
    }
  }
  for (uint16_t op : {kOpGetEqual, kOpGetNext, kOpGetFirst, kOpUnlock})
    EXPECT_EQ(Get(op, block_, 10, nullptr, 1).status, kStatusInvalidKeyNumber) << op;
}

TEST_P(RecordsTest, ShortBuffersAreRefusedAndChangeNothing) {
  for (double k : {1, 2, 3}) ASSERT_EQ(Insert(block_, k), kStatusOk);
  ASSERT_EQ(Get(kOpGetFirst, block_).status, kStatusOk);
  Record record{};
  std::array<uint8_t, 8> key{};
  // The stated length is one byte short while the buffer itself is whole; the next request turns
  // this round, with a full length and a 100-byte buffer.
  uint16_t length = kRecordLength - 1;
  EXPECT_EQ(store_.Request(kOpGetNext, block_, record, length, key, 0), kStatusDataBufferShort);
  EXPECT_EQ(length, 0);
  // The length is both input and output: the refusal set it to 0, so it must be stated again
  // before each request.
  length = kRecordLength;
  EXPECT_EQ(store_.Request(kOpGetNext, block_, std::span(record).first(100), length, key, 0),
            kStatusDataBufferShort);
  length = kRecordLength;
  EXPECT_EQ(store_.Request(kOpGetNext, block_, record, length, std::span(key).first(7), 0),
            kStatusKeyBufferShort);
  EXPECT_EQ(record, Record{});
  // The position is where it was: the next record is still 2.
  EXPECT_EQ(Get(kOpGetNext, block_).key, 2);
}

TEST_P(RecordsTest, WalksInKeyOrderBothWays) {
  // Inserted out of order; negative keys, zero and the infinities sort as numbers.
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> keys;
  // 7919 and 500 share no factor, so the remainders are 0 to 499 once each, in scattered order: i
  // = 1 gives 419, key 168.5. The keys run from -250.5 to 248.5 without a duplicate.
  for (int i = 0; i < 500; ++i) keys.push_back((i * 7919) % 500 - 250.5);
  for (double k : {-inf, inf, 0.0, 1e300, -1e-300}) keys.push_back(k);
  for (double k : keys) ASSERT_EQ(Insert(block_, k, static_cast<uint8_t>(k)), kStatusOk);
  std::vector<double> sorted = keys;
  std::sort(sorted.begin(), sorted.end());

  EXPECT_EQ(Keys(block_), sorted);
  std::vector<double> backwards;
  for (Read r = Get(kOpGetLast, block_); r.status == kStatusOk; r = Get(kOpGetPrevious, block_))
    backwards.push_back(r.key);
  EXPECT_EQ(backwards, std::vector<double>(sorted.rbegin(), sorted.rend()));

  // Past either end: 9, and the last record read stays current.
  EXPECT_EQ(Get(kOpGetPrevious, block_).status, kStatusEndOfFile);
  // The current record is still the first, -infinity, so the next one is -250.5.
  EXPECT_EQ(Get(kOpGetNext, block_).key, sorted[1]);
  ASSERT_EQ(Get(kOpGetLast, block_).status, kStatusOk);
  EXPECT_EQ(Get(kOpGetNext, block_).status, kStatusEndOfFile);
  EXPECT_EQ(Get(kOpGetNext, block_).status, kStatusEndOfFile);
  // Two refused steps past the end have not moved the position off +infinity, so one step back
  // gives 1e300.
  EXPECT_EQ(Get(kOpGetPrevious, block_).key, sorted[sorted.size() - 2]);
}

TEST_P(RecordsTest, ChangingDirectionMidWalk) {
  for (int k = 1; k <= 6; ++k) ASSERT_EQ(Insert(block_, k), kStatusOk);
  // Each pair is a request and the key it must land on, counted from the pair before. After
  // reading 3, Get Previous gives 2 and not 3 again; after the jump to 5 it gives 4.
  std::vector<std::pair<uint16_t, double>> steps = {
      {kOpGetFirst, 1},   {kOpGetNext, 2},     {kOpGetNext, 3},     {kOpGetPrevious, 2},
      {kOpGetNext, 3},    {kOpGetEqual, 5},    {kOpGetPrevious, 4}, {kOpGetPrevious, 3},
      {kOpGetNext, 4},    {kOpGetLessThan, 1}, {kOpGetNext, 2},     {kOpGetLast, 6},
      {kOpGetPrevious, 5}};
  for (auto [op, expected] : steps) {
    // Get Less Than must seek a key above the one expected: to land on 1 it seeks 2.
    Read r = Get(op, block_, op == kOpGetLessThan ? expected + 1 : expected);
    // Fatal, because after a failed step the later keys would be counted from the wrong record.
    ASSERT_EQ(r.status, kStatusOk) << op << " " << expected;
    EXPECT_EQ(r.key, expected) << op;
  }
}

TEST_P(RecordsTest, StartAtKeyAsTheProgramDoes) {
  // Get Less Than on the start key, then Get Next: the records not below it;
  // on no lower key, Get First.
  for (double k : {-3, 5, 8, 13}) ASSERT_EQ(Insert(block_, k), kStatusOk);
  // With start key 6, Get Less Than stops on 5 and Get Next gives 8, the first record not below 6.
  ASSERT_EQ(Get(kOpGetLessThan, block_, 6).status, kStatusOk);
  EXPECT_EQ(Get(kOpGetNext, block_).key, 8);
  EXPECT_EQ(Get(kOpGetLessThan, block_, -3).status, kStatusKeyNotFound);
  EXPECT_EQ(Get(kOpGetFirst, block_).key, -3);
}

TEST_P(RecordsTest, ZeroAndMinusZeroAreOneKey) {
  ASSERT_EQ(Insert(block_, 0.0), kStatusOk);
  EXPECT_EQ(Insert(block_, -0.0), kStatusDuplicateKey);
  Read r = Get(kOpGetEqual, block_, -0.0);
  ASSERT_EQ(r.status, kStatusOk);
  EXPECT_FALSE(std::signbit(r.key));  // the key as the record holds it
  // The sign of zero does not count as a key change, or this would answer kStatusKeyNotModifiable.
  EXPECT_EQ(Write(kOpUpdate, block_, MakeRecord(-0.0, 1)), kStatusOk);
}

// TEST_P bodies run only once their suite is instantiated with parameters; without this line none
// of the checks above would run.
INSTANTIATE_BACKENDS(RecordsTest);

}  // namespace
}  // namespace arpk::testing
