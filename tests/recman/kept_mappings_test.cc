// The record manager call keeps its block and far mappings from one request
// to the next, and the store's handler keeps what it resolved: requests on
// other buffers than the last must reach those buffers, a block the record
// manager wrote over must go out whole again, and a record manager removed
// or loaded between requests must be seen at the next one.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "article/article_record.h"
#include "recman/record_manager_call.h"
#include "sqlite_store/record_store.h"
#include "support/test_program.h"

namespace arpk {
namespace {

using testing::TestProgram;

class KeptMappingsTest : public ::testing::Test {
 protected:
  int16_t Call(int16_t operation, std::span<uint8_t> data, int16_t& length, std::span<uint8_t> key,
               int16_t key_number = 0) {
    return RecordManagerCall(t_.program().recman, operation, position_, data, length, key,
                             key_number);
  }

  // Creates and opens the article file, then inserts records keyed 1 to 3.
  void MakeFile() {
    std::array<uint8_t, 30> name{};
    std::memcpy(name.data(), "DATA\\D36_AART.XTR", 17);
    FileDefinition definition = MakeFileDefinition();
    int16_t length = kFileDefinitionLength;
    ASSERT_EQ(Call(kOpCreate, definition, length, name), 0);
    length = 0;
    ASSERT_EQ(Call(kOpOpen, record_a_, length, name), 0);
    for (double k : {1.0, 2.0, 3.0}) {
      ArticleRecord r{};
      std::memcpy(&r[kArticleNumberOffset], &k, 8);
      length = kArticleRecordLength;
      ASSERT_EQ(Call(kOpInsert, r, length, key_a_), 0) << k;
    }
  }

  static double KeyOf(const ArticleRecord& r) {
    double k;
    std::memcpy(&k, &r[kArticleNumberOffset], 8);
    return k;
  }

  TestProgram t_;
  std::array<uint8_t, 128> position_{};
  ArticleRecord record_a_{}, record_b_{};
  std::array<uint8_t, 8> key_a_{}, key_b_{};
};

// Reads that alternate between buffers each land in the buffer named; a
// walk in one buffer then goes on where it stood.
TEST_F(KeptMappingsTest, EachReadFillsTheBuffersItNames) {
  MakeFile();
  int16_t length = kArticleRecordLength;
  ASSERT_EQ(Call(kOpGetFirst, record_a_, length, key_a_), 0);
  length = kArticleRecordLength;
  ASSERT_EQ(Call(kOpGetNext, record_b_, length, key_b_), 0);
  EXPECT_EQ(KeyOf(record_a_), 1);
  EXPECT_EQ(KeyOf(record_b_), 2);
  double key_b;
  std::memcpy(&key_b, key_b_.data(), 8);
  EXPECT_EQ(key_b, 2);
  length = kArticleRecordLength;
  ASSERT_EQ(Call(kOpGetNext, record_a_, length, key_a_), 0);
  EXPECT_EQ(KeyOf(record_a_), 3);
  EXPECT_EQ(KeyOf(record_b_), 2);
  // A buffer of another length at the same address is another buffer.
  length = kArticleRecordLength;
  EXPECT_EQ(Call(kOpGetFirst, std::span<uint8_t>(record_b_).first(50), length, key_a_), 22);
}

TEST_F(KeptMappingsTest, RecordManagerRemovedAndPutBackIsSeenAtTheNextRequest) {
  Interrupts& interrupts = t_.mp().interrupts();
  FarPointer loaded = interrupts.Vector(0x7B);
  std::array<uint8_t, 30> name{};
  std::memcpy(name.data(), "NOFILE.XTR", 10);
  int16_t length = 0;
  EXPECT_EQ(Call(kOpOpen, record_a_, length, name), 12);
  interrupts.SetVector(0x7B, FarPointer{0, 0});
  length = 5;
  EXPECT_EQ(Call(kOpOpen, record_a_, length, name), 20);
  EXPECT_EQ(length, 5);
  interrupts.SetVector(0x7B, loaded);
  EXPECT_EQ(Call(kOpOpen, record_a_, length, name), 12);
}

// A record manager that scribbles over the whole block: the next request
// still finds every byte as the call makes it.
TEST_F(KeptMappingsTest, BlockIsWholeAgainAfterTheRecordManagerWroteOverIt) {
  Interrupts& interrupts = t_.mp().interrupts();
  std::vector<std::array<uint8_t, 28>> seen;
  interrupts.Install(
      0x7B,
      [&](Registers& r) {
        std::span<uint8_t> block = interrupts.memory().Resolve(FarPointer{r.dx, r.ds}, 28);
        ASSERT_EQ(block.size(), 28u);
        seen.emplace_back();
        std::copy(block.begin(), block.end(), seen.back().begin());
        std::fill(block.begin(), block.end(), 0xA5);
      },
      FarPointer{0x0033, 0xC800});
  for (int i = 0; i < 2; ++i) {
    int16_t length = kArticleRecordLength;
    EXPECT_EQ(Call(kOpGetNext, record_a_, length, key_a_), 0) << i;  // the status word stays 0
    EXPECT_EQ(length, static_cast<int16_t>(0xA5A5)) << i;
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0][4], kArticleRecordLength);
  EXPECT_EQ(seen[0][26], 0x76);
}

}  // namespace
}  // namespace arpk
