// The article record's counted texts and the file definition; see
// article_record.h.
#include "article/article_record.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "field_codec/date_codec.h"
#include "field_codec/real48.h"
#include "record_manager/byte_order.h"
#include "record_manager/file_definition_layout.h"

namespace arpk {

std::string CountedText(const ArticleRecord& record, int offset, int capacity) {
  int length = std::min<int>(record[offset], capacity);
  return std::string(reinterpret_cast<const char*>(record.data() + offset + 1), length);
}

void SetCountedText(ArticleRecord& record, int offset, int capacity, std::string_view text) {
  size_t length = std::min<size_t>(text.size(), capacity);
  record[offset] = static_cast<uint8_t>(length);
  std::fill(record.begin() + offset + 1, record.begin() + offset + 1 + capacity, 0);
  std::copy_n(text.begin(), length, record.begin() + offset + 1);
}

namespace {

// The date at offset 20 has style S, the one at offset 30 style L.
constexpr bool kDate20StyleS = true;
constexpr bool kDate30StyleS = false;

std::span<uint8_t, 6> Slot6(ArticleRecord& r, int offset) {
  return std::span<uint8_t, 6>(r.data() + offset, 6);
}

// The offsets of the number fields, in record order.
constexpr int kNumberOffsets[] = {kArticleNumberOffset, kNumber12Offset, kNumber36Offset,
                                  kNumber44Offset,      kNumber52Offset, kNumber60Offset,
                                  kNumber75Offset,      kNumber101Offset};

// The status of the first number that `too_large` marks (bit i for
// kNumberOffsets[i]), left in the record as it was stored.
[[gnu::cold]] CodecStatus FirstTooLarge(const ArticleRecord& r, unsigned too_large) {
  const int offset = kNumberOffsets[std::countr_zero(too_large)];
  return real48::TooLargeIn(r.data() + offset).At(offset);
}

}  // namespace

// The fields one by one, each conversion inline: no call per field.
void RecordToStoredForm(ArticleRecord& r) {
  real48::EncodeNumberSlot(r.data() + kArticleNumberOffset);
  real48::EncodeNumberSlot(r.data() + kNumber12Offset);
  date_slot::Encode(Slot6(r, kDate20Offset), kDate20StyleS);
  date_slot::Encode(Slot6(r, kDate30Offset), kDate30StyleS);
  real48::EncodeNumberSlot(r.data() + kNumber36Offset);
  real48::EncodeNumberSlot(r.data() + kNumber44Offset);
  real48::EncodeNumberSlot(r.data() + kNumber52Offset);
  real48::EncodeNumberSlot(r.data() + kNumber60Offset);
  real48::EncodeNumberSlot(r.data() + kNumber75Offset);
  real48::EncodeNumberSlot(r.data() + kNumber101Offset);
}

bool ArticleNumberToWorkingForm(ArticleRecord& r) {
  const uint8_t* d = r.data();
  // One test for the eight numbers, on the largest of them.
  uint64_t largest = 0;
  for (int offset : kNumberOffsets) largest = std::max(largest, real48::SlotMagnitude(d + offset));
  if (largest >= real48::kFirstUndecodable) return false;
  real48::DecodeNumberSlot(r.data() + kArticleNumberOffset);
  return true;
}

// The fields one by one, each conversion inline; every number is a plain
// double here (ArticleNumberToWorkingForm answered true).
void RestToWorkingForm(ArticleRecord& r) {
  uint8_t* d = r.data();
  real48::DecodeNumberSlot(d + kNumber12Offset);
  date_slot::Decode(Slot6(r, kDate20Offset), kDate20StyleS);
  date_slot::Decode(Slot6(r, kDate30Offset), kDate30StyleS);
  real48::DecodeNumberSlot(d + kNumber36Offset);
  real48::DecodeNumberSlot(d + kNumber44Offset);
  real48::DecodeNumberSlot(d + kNumber52Offset);
  real48::DecodeNumberSlot(d + kNumber60Offset);
  real48::DecodeNumberSlot(d + kNumber75Offset);
  real48::DecodeNumberSlot(d + kNumber101Offset);
}

CodecStatus RecordToWorkingForm(ArticleRecord& r) {
  if (ArticleNumberToWorkingForm(r)) {
    RestToWorkingForm(r);
    return CodecStatus::Ok();
  }
  // Some number needs FromDouble: every field, one bit for each number
  // that did not fit, in the order of kNumberOffsets.
  unsigned too_large = 0;
  for (int i = 0; i < static_cast<int>(std::size(kNumberOffsets)); ++i)
    too_large |= unsigned{!real48::DecodeNumberSlot(r.data() + kNumberOffsets[i])} << i;
  date_slot::Decode(Slot6(r, kDate20Offset), kDate20StyleS);
  date_slot::Decode(Slot6(r, kDate30Offset), kDate30StyleS);
  if (too_large != 0) return FirstTooLarge(r, too_large);
  return CodecStatus::Ok();
}

FileDefinition MakeFileDefinition() {
  FileDefinition d{};
  StoreWord(&d[kDefinitionRecordLength], kArticleRecordLength);
  StoreWord(&d[kDefinitionPageSize], kArticlePageSize);
  StoreWord(&d[kDefinitionKeyCount], 1);
  StoreWord(&d[kDefinitionKeyPosition], kArticleNumberOffset + 1);  // counted from 1
  StoreWord(&d[kDefinitionKeyLength], kKeyLength);
  // Unique, fixed, ascending: no flag but the type in the extended byte.
  StoreWord(&d[kDefinitionKeyFlags], kKeyFlagsExtendedType);
  d[kDefinitionKeyType] = kKeyTypeIeeeFloat;
  return d;
}

}  // namespace arpk
