// A new shared file loaded with all its records at once: every byte and
// key arrives as given and walks back in key order; the file shows only
// once committed; a load that fails or is dropped leaves nothing and can
// be made again; an existing file is never replaced; a second load of the
// same name waits for the first. Skipped without a PostgreSQL server.
#include "postgres_store/shared_bulk_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "article/article_record.h"
#include "record_manager/operations.h"
#include "record_manager/store_status.h"
#include "support/store_fixture.h"

namespace arpk {
namespace {

using testing::FileName;
using testing::KeyOf;
using testing::kKeyOffset;

std::span<const uint8_t> Bytes(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), std::strlen(text) + 1};
}

ArticleRecord RecordOf(double key, uint8_t fill) {
  ArticleRecord record;
  // Bytes a text form would have to escape: zero, backslash, line ends.
  for (size_t i = 0; i < record.size(); ++i)
    record[i] = static_cast<uint8_t>(fill + i * 37) ^ (i % 3 == 0 ? 0 : 0x5C);
  record[0] = 0;
  record[1] = '\\';
  record[2] = '\n';
  std::memcpy(record.data() + kKeyOffset, &key, sizeof key);
  return record;
}

class SharedBulkLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!db_.available()) GTEST_SKIP() << testing::kNoTestServer;
  }

  // The load begun in `load`, or the failure in `failure`.
  StoreStatus Begin(const char* name, std::unique_ptr<SharedBulkLoad>& load,
                    StoreFailure& failure) {
    FileDefinition definition = MakeFileDefinition();
    StoreResult<std::unique_ptr<SharedBulkLoad>> begun = SharedBulkLoad::Begin(
        db_.conninfo(), "artfile", std::chrono::seconds(30), Bytes(name), definition);
    if (!begun.ok()) {
      failure = begun.failure();
      return begun.status();
    }
    load = std::move(begun).value();
    return kStatusOk;
  }
  StoreStatus Begin(const char* name, std::unique_ptr<SharedBulkLoad>& load) {
    StoreFailure failure;
    return Begin(name, load, failure);
  }

  // The records of `name` in key order, as another workstation reads
  // them; the status of its open when it fails.
  int16_t Walk(const char* name, std::vector<ArticleRecord>& records) {
    SharedStore store(db_.conninfo());
    PositionBlock block{};
    auto key = FileName(name);
    uint16_t length = 0;
    int16_t status = store.Request(kOpOpen, block, {}, length, key, 0);
    if (status != kStatusOk) return status;
    records.clear();
    ArticleRecord record;
    for (uint16_t op = kOpGetFirst;; op = kOpGetNext) {
      length = record.size();
      status = store.Request(op, block, record, length, key, 0);
      if (status != kStatusOk) break;
      records.push_back(record);
    }
    length = 0;
    (void)store.Request(kOpClose, block, {}, length, key, 0);  // only read: the walk answers
    return status == kStatusEndOfFile ? int16_t{kStatusOk} : status;
  }

  testing::TestDatabase db_;
};

TEST_F(SharedBulkLoadTest, EveryRecordArrivesAsGivenAndOnlyAtTheCommit) {
  const double keys[] = {7000000,
                         -1e300,
                         -0.0,
                         0.5,
                         1,
                         std::numeric_limits<double>::denorm_min(),
                         std::numeric_limits<double>::infinity()};
  std::vector<ArticleRecord> given;
  std::unique_ptr<SharedBulkLoad> load;
  ASSERT_EQ(Begin("data/new.xtr", load), kStatusOk);
  for (size_t i = 0; i < std::size(keys); ++i) {
    given.push_back(RecordOf(keys[i], static_cast<uint8_t>(i)));
    ASSERT_EQ(load->Add(given.back().data()), kStatusOk);
  }
  // Enough rows to go to the server in several blocks before the end.
  for (int i = 0; i < 20000; ++i) {
    given.push_back(RecordOf(10 + i, static_cast<uint8_t>(i)));
    ASSERT_EQ(load->Add(given.back().data()), kStatusOk);
  }
  std::vector<ArticleRecord> seen;
  EXPECT_EQ(Walk("DATA\\NEW.XTR", seen), kStatusFileNotFound) << "seen before its commit";
  ASSERT_EQ(load->Commit(), kStatusOk) << load->fault();
  EXPECT_EQ(load->added(), given.size());

  ASSERT_EQ(Walk("DATA\\NEW.XTR", seen), kStatusOk);
  std::sort(given.begin(), given.end(),
            [](const ArticleRecord& a, const ArticleRecord& b) { return KeyOf(a) < KeyOf(b); });
  ASSERT_EQ(seen.size(), given.size());
  for (size_t i = 0; i < given.size(); ++i) ASSERT_EQ(seen[i], given[i]) << "record " << i;
}

TEST_F(SharedBulkLoadTest, AFailedOrDroppedLoadLeavesNothingAndCanBeMadeAgain) {
  const ArticleRecord one = RecordOf(1, 1), nan = RecordOf(std::nan(""), 2);
  std::vector<ArticleRecord> seen;
  {
    std::unique_ptr<SharedBulkLoad> load;
    ASSERT_EQ(Begin("A.XTR", load), kStatusOk);
    ASSERT_EQ(load->Add(one.data()), kStatusOk);
  }  // dropped
  EXPECT_EQ(Walk("A.XTR", seen), kStatusFileNotFound);
  {
    std::unique_ptr<SharedBulkLoad> load;
    ASSERT_EQ(Begin("A.XTR", load), kStatusOk);
    ASSERT_EQ(load->Add(one.data()), kStatusOk);
    ASSERT_EQ(load->Add(one.data()), kStatusOk);
    // The server refuses the key twice, while blocks are still on their
    // way or at the end.
    for (int i = 0; i < 20000; ++i) {
      const ArticleRecord more = RecordOf(10 + i, 3);
      if (load->Add(more.data()) != kStatusOk) break;
    }
    EXPECT_EQ(load->Commit(), kStatusDuplicateKey) << load->fault();
  }
  EXPECT_EQ(Walk("A.XTR", seen), kStatusFileNotFound);
  {
    std::unique_ptr<SharedBulkLoad> load;
    ASSERT_EQ(Begin("A.XTR", load), kStatusOk);
    EXPECT_EQ(load->Add(nan.data()), kStatusDuplicateKey);  // no key a search could find
    EXPECT_EQ(load->Commit(), kStatusDuplicateKey);
  }
  EXPECT_EQ(Walk("A.XTR", seen), kStatusFileNotFound);

  std::unique_ptr<SharedBulkLoad> load;
  ASSERT_EQ(Begin("A.XTR", load), kStatusOk);
  ASSERT_EQ(load->Add(one.data()), kStatusOk);
  ASSERT_EQ(load->Commit(), kStatusOk);
  ASSERT_EQ(Walk("A.XTR", seen), kStatusOk);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SharedBulkLoadTest, ALoadOfTheSameNameWaitsAndNeverReplacesAFile) {
  const ArticleRecord one = RecordOf(1, 1);
  std::unique_ptr<SharedBulkLoad> first, second;
  ASSERT_EQ(Begin("A.XTR", first), kStatusOk);
  ASSERT_EQ(first->Add(one.data()), kStatusOk);
  StoreFailure failure;
  // The first holds the name until it ends: the second is refused for now.
  EXPECT_EQ(Begin("a.xtr", second, failure), kStatusFileLocked);
  EXPECT_TRUE(failure.passing);
  ASSERT_EQ(first->Commit(), kStatusOk);
  EXPECT_EQ(Begin("a.xtr", second), kStatusFileExists);

  std::vector<ArticleRecord> seen;
  ASSERT_EQ(Walk("A.XTR", seen), kStatusOk);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], one);
}

}  // namespace
}  // namespace arpk
