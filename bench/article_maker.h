// Articles for the benchmarks: every field set, article numbers 1, 8, 15,
// ... taken in a random order, about a tenth flagged PACK=J and MARK=J and
// the rest near misses (one flag J, a lower-case j, N, empty). The same
// count always gives the same records, on every machine.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "article/article_record.h"
#include "field_codec/field_codec.h"
#include "tools/artfile/article_store.h"

namespace arpk::bench {

// SplitMix64: a fixed sequence on every machine and library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return Next() % n; }

 private:
  uint64_t state_;
};

inline void PutReal(ArticleRecord& r, int offset, double value) {
  std::array<uint8_t, 6> real = *DoubleToReal(value);
  std::copy(real.begin(), real.end(), r.begin() + offset);
}

inline void PutWord(ArticleRecord& r, int offset, int16_t value) {
  r[offset] = static_cast<uint8_t>(value);
  r[offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

// Near misses of PACK=J + MARK=J: nine in ten of these do not count.
inline void PutFlags(ArticleRecord& r, uint64_t pick) {
  static const char* const kPairs[][2] = {{"J", "J"}, {"J", "N"}, {"N", "J"}, {"J", "j"},
                                          {"j", "J"}, {"J", ""},  {"", "J"},  {"N", "N"},
                                          {"", ""},   {"X", "J"}};
  const char* const* pair = kPairs[pick % 10];
  SetCountedText(r, kPackFlagOffset, 1, pair[0]);
  SetCountedText(r, kMarkFlagOffset, 1, pair[1]);
}

// The working form of article `number`, every field set from `random`.
inline ArticleRecord MakeArticle(double number, Random& random) {
  static const char* const kTexts[] = {"RIVET", "BOLT", "NUT", "WASHER", "SCREW", "PIN"};
  ArticleRecord r{};
  uint32_t count = static_cast<uint32_t>(random.Below(50));
  std::memcpy(r.data() + kUpdateCountOffset, &count, 4);
  PutReal(r, kArticleNumberOffset, number);
  PutReal(r, kNumber12Offset, static_cast<double>(random.Below(100000)) / 4);
  int year = 1990 + static_cast<int>(random.Below(35));
  int month = 1 + static_cast<int>(random.Below(12));
  int day = 1 + static_cast<int>(random.Below(28));
  PutReal(r, kDate20Offset, (year - 1900) * 10000 + month * 100 + day);
  PutWord(r, kInt26Offset, static_cast<int16_t>(random.Below(1000)));
  PutWord(r, kInt28Offset, static_cast<int16_t>(random.Below(1000)));
  PutReal(r, kDate30Offset, year * 10000 + month * 100 + day);
  for (int offset : {kNumber36Offset, kNumber44Offset, kNumber52Offset, kNumber60Offset,
                     kNumber75Offset, kNumber101Offset})
    PutReal(r, offset, static_cast<double>(random.Below(2000000)) / 8 - 1000);
  SetCountedText(r, kText68Offset, 6, kTexts[random.Below(6)]);
  SetCountedText(r, kChar83Offset, 1, std::string(1, static_cast<char>('A' + random.Below(26))));
  PutFlags(r, random.Next());
  std::copy_n(r.begin() + kArticleNumberOffset, 6, r.begin() + kArticleNumberCopyOffset);
  PutWord(r, kInt95Offset, static_cast<int16_t>(random.Below(65536) - 32768));
  SetCountedText(r, kChar97Offset, 1, std::string(1, static_cast<char>('A' + random.Below(26))));
  PutWord(r, kInt99Offset, static_cast<int16_t>(random.Below(200) - 100));
  SetCountedText(r, kChar109Offset, 1, "Z");
  return r;
}

// The article indexes 0 to count - 1 in the order they are written; index
// i has the article number 1 + 7 i.
inline std::vector<uint32_t> InsertionOrder(size_t count, Random& random) {
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random.Below(i)]);
  return order;
}

inline double ArticleNumberOf(uint32_t index) { return 1 + 7.0 * index; }

// Makes the article file DATA\D36_AART.XTR under `folder` (which holds
// DATA) with `count` articles, inserted through the record store in one
// transaction in the order of InsertionOrder; `each` sees every article in
// its working form first. An empty text, or what failed and its status.
template <typename Each>
std::string WriteArticleFile(const std::string& folder, size_t count, Each each) {
  ArticleStore store(folder, "DATA\\D36_AART.XTR");
  auto failed = [](const char* what, int16_t status) {
    return std::string(what) + ": status " + std::to_string(status);
  };
  if (int16_t status = store.Create()) return failed("create", status);
  if (int16_t status = store.Open(false)) return failed("open", status);
  if (int16_t status = store.BeginTransaction()) return failed("begin", status);
  Random random(count);
  for (uint32_t index : InsertionOrder(count, random)) {
    ArticleRecord record = MakeArticle(ArticleNumberOf(index), random);
    each(record);
    RecordToStoredForm(record);
    if (int16_t status = store.Insert(record)) return failed("insert", status);
  }
  if (int16_t status = store.EndTransaction()) return failed("end", status);
  if (int16_t status = store.Close()) return failed("close", status);
  return {};
}

}  // namespace arpk::bench
