// Stat: the creation values of an open file and its record count, in the
// layout of the creation buffer, as this handle sees the file.
#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

class StatTest : public BackendTest {
 protected:
  // Stat through `block` into a buffer of `size` bytes, filled with 0xEE.
  int16_t Stat(PositionBlock& block, std::vector<uint8_t>& buffer, uint16_t& length,
               size_t size = 400) {
    buffer.assign(size, 0xEE);
    length = static_cast<uint16_t>(size);
    std::array<uint8_t, 8> key{};
    return store_.Request(kOpStat, block, buffer, length, key, 0);
  }
  static uint32_t Count(const std::vector<uint8_t>& b) {
    return b[6] | (b[7] << 8) | (b[8] << 16) | (static_cast<uint32_t>(b[9]) << 24);
  }
};

TEST_P(StatTest, AnswersTheDefinitionAndTheRecordCount) {
  PositionBlock block{};
  CreateAndOpen(block);
  for (double k : {3, 1, 2}) ASSERT_EQ(Insert(block, k), kStatusOk);
  std::vector<uint8_t> buffer;
  uint16_t length = 0;
  ASSERT_EQ(Stat(block, buffer, length), kStatusOk);
  EXPECT_EQ(length, 32);
  std::array<uint8_t, 400> expected = ArticleDefinition();
  expected[6] = 3;  // the record count
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 32, expected.begin()));
  EXPECT_EQ(buffer[32], 0xEE);  // nothing beyond the answer

  // A walk keeps its place across a Stat.
  ASSERT_EQ(Get(kOpGetFirst, block).key, 1);
  ASSERT_EQ(Stat(block, buffer, length), kStatusOk);
  EXPECT_EQ(Get(kOpGetNext, block).key, 2);
}

TEST_P(StatTest, CountsWhatTheHandleSees) {
  PositionBlock writer{}, reader{};
  CreateAndOpen(writer);
  ASSERT_EQ(Open(reader, "FILE.XTR", -2), kStatusOk);
  ASSERT_EQ(Simple(kOpBeginTransaction, writer), kStatusOk);
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(Insert(writer, k), kStatusOk);
  std::vector<uint8_t> buffer;
  uint16_t length = 0;
  ASSERT_EQ(Stat(writer, buffer, length), kStatusOk);
  EXPECT_EQ(Count(buffer), 1000u);
  ASSERT_EQ(Stat(reader, buffer, length), kStatusOk);  // read-only handles too
  EXPECT_EQ(Count(buffer), 0u);
  ASSERT_EQ(Simple(kOpEndTransaction, writer), kStatusOk);
  ASSERT_EQ(Stat(reader, buffer, length), kStatusOk);
  EXPECT_EQ(Count(buffer), 1000u);
}

TEST_P(StatTest, RefusesAShortBufferAndAClosedFile) {
  PositionBlock block{};
  CreateAndOpen(block);
  std::vector<uint8_t> buffer;
  uint16_t length = 0;
  EXPECT_EQ(Stat(block, buffer, length, 31), kStatusDataBufferShort);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer[0], 0xEE);
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  EXPECT_EQ(Stat(block, buffer, length), kStatusFileNotOpen);
}

INSTANTIATE_BACKENDS(StatTest);

}  // namespace
}  // namespace arpk::testing
