// The article record's counted texts and the file definition; see
// article_record.h.
#include "article/article_record.h"

#include <algorithm>

#include "recman/field_codec.h"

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

constexpr char kDate20Style = 'S';
constexpr char kDate30Style = 'L';

std::span<uint8_t, 8> Slot8(ArticleRecord& r, int offset) {
  return std::span<uint8_t, 8>(r.data() + offset, 8);
}
std::span<uint8_t, 6> Slot6(ArticleRecord& r, int offset) {
  return std::span<uint8_t, 6>(r.data() + offset, 6);
}

void PutWord(FileDefinition& d, int offset, uint16_t value) {
  d[offset] = value & 0xFF;
  d[offset + 1] = value >> 8;
}

}  // namespace

void RecordToStoredForm(ArticleRecord& r) {
  EncodeNumber(Slot8(r, kArticleNumberOffset));
  EncodeNumber(Slot8(r, kNumber12Offset));
  EncodeDate(Slot6(r, kDate20Offset), kDate20Style);
  EncodeDate(Slot6(r, kDate30Offset), kDate30Style);
  for (int offset : {36, 44, 52, 60, 75, 101}) EncodeNumber(Slot8(r, offset));
}

void RecordToWorkingForm(ArticleRecord& r) {
  DecodeNumber(Slot8(r, kArticleNumberOffset));
  DecodeNumber(Slot8(r, kNumber12Offset));
  DecodeDate(Slot6(r, kDate20Offset), kDate20Style);
  DecodeDate(Slot6(r, kDate30Offset), kDate30Style);
  for (int offset : {36, 44, 52, 60, 75, 101}) DecodeNumber(Slot8(r, offset));
}

FileDefinition MakeFileDefinition() {
  FileDefinition d{};
  PutWord(d, 0, kArticleRecordLength);  // record length
  PutWord(d, 2, 1024);                  // page size
  PutWord(d, 4, 1);                     // number of keys
  PutWord(d, 16, 5);                    // key position, counted from 1
  PutWord(d, 18, 8);                    // key length
  PutWord(d, 20, 0x0100);               // type in the extended byte; unique, fixed, ascending
  d[26] = 2;                            // extended key type: IEEE floating point
  return d;
}

}  // namespace arpk
