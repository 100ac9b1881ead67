// The record's conversion to its stored form and back against the field
// codec applied field by field, as the record layout defines it: the eight
// numbers, the style S date at offset 20 and the style L date at offset 30,
// every other byte untouched.
#include "article/article_record.h"

#include <gtest/gtest.h>

#include <random>

#include "field_codec/field_codec.h"

namespace arpk {
namespace {

constexpr int kNumberOffsets[] = {4, 12, 36, 44, 52, 60, 75, 101};

ArticleRecord FieldByFieldStored(ArticleRecord r) {
  for (int offset : kNumberOffsets) EncodeNumber(std::span<uint8_t, 8>(r.data() + offset, 8));
  EncodeDate(std::span<uint8_t, 6>(r.data() + 20, 6), 'S');
  EncodeDate(std::span<uint8_t, 6>(r.data() + 30, 6), 'L');
  return r;
}

ArticleRecord FieldByFieldWorking(ArticleRecord r) {
  for (int offset : kNumberOffsets)
    EXPECT_TRUE(DecodeNumber(std::span<uint8_t, 8>(r.data() + offset, 8)).ok());
  DecodeDate(std::span<uint8_t, 6>(r.data() + 20, 6), 'S');
  DecodeDate(std::span<uint8_t, 6>(r.data() + 30, 6), 'L');
  return r;
}

void PutReal(ArticleRecord& r, int offset, double value) {
  std::optional<std::array<uint8_t, 6>> real = DoubleToReal(value);
  ASSERT_TRUE(real);
  std::copy(real->begin(), real->end(), r.begin() + offset);
}

TEST(ArticleRecordTest, ConversionsAreTheFieldCodecFieldByField) {
  std::mt19937_64 random(7);
  auto any = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  for (int i = 0; i < 20000; ++i) {
    ArticleRecord working;
    for (uint8_t& b : working) b = static_cast<uint8_t>(random());
    // Numbers of every size and sign, whole and not; dates ordinary and odd.
    for (int offset : kNumberOffsets) {
      double v = i % 3 == 0 ? std::floor(any(-1e7, 1e7)) : std::ldexp(any(-1, 1), i % 90 - 20);
      PutReal(working, offset, v);
    }
    PutReal(working, 20, i % 5 == 0 ? std::floor(any(-2e8, 2e8)) : 1000000 + i % 1300000);
    PutReal(working, 30, i % 7 == 0 ? any(-1e9, 1e9) : 19900101 + i);

    ArticleRecord stored = working;
    RecordToStoredForm(stored);
    ASSERT_EQ(stored, FieldByFieldStored(working)) << "record " << i;

    ArticleRecord back = stored;
    ASSERT_TRUE(RecordToWorkingForm(back).ok()) << "record " << i;
    ASSERT_EQ(back, FieldByFieldWorking(stored)) << "record " << i;
  }
}

TEST(ArticleRecordTest, StoredBytesWithOddDatesComeBackAsTheCodecReadsThem) {
  // Stored dates whose pieces are wider than the scratch text allows.
  std::mt19937_64 random(8);
  for (int i = 0; i < 20000; ++i) {
    ArticleRecord stored{};
    for (int offset : {20, 30})
      for (int b = 0; b < 4; ++b) stored[offset + b] = static_cast<uint8_t>(random());
    ArticleRecord back = stored;
    ASSERT_TRUE(RecordToWorkingForm(back).ok()) << "record " << i;
    ASSERT_EQ(back, FieldByFieldWorking(stored)) << "record " << i;
  }
}

}  // namespace
}  // namespace arpk
