// The 111-byte article record: its stored layout, field by field, and the
// creation definition of the article file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "field_codec/codec_status.h"

namespace arpk {

constexpr int kArticleRecordLength = 111;
constexpr uint16_t kArticlePageSize = 1024;  // the page size the file is created with
using ArticleRecord = std::array<uint8_t, kArticleRecordLength>;

// Offsets of the fields (little-endian integers; numbers 8 bytes, dates 6,
// counted texts 1 length byte + N characters).
enum ArticleOffset : int {
  kUpdateCountOffset = 0,    // 32-bit integer
  kArticleNumberOffset = 4,  // number, the key
  kNumber12Offset = 12,
  kDate20Offset = 20,  // date, style S
  kInt26Offset = 26,
  kInt28Offset = 28,
  kDate30Offset = 30,  // date, style L
  kNumber36Offset = 36,
  kNumber44Offset = 44,
  kNumber52Offset = 52,
  kNumber60Offset = 60,
  kText68Offset = 68,  // counted text of 6
  kNumber75Offset = 75,
  kChar83Offset = 83,             // counted text of 1
  kPackFlagOffset = 85,           // counted text of 1
  kMarkFlagOffset = 87,           // counted text of 1
  kArticleNumberCopyOffset = 89,  // 6-byte real, never converted
  kInt95Offset = 95,
  kChar97Offset = 97,
  kInt99Offset = 99,
  kNumber101Offset = 101,
  kChar109Offset = 109,
};

// A counted text of the record: the length byte at `offset`, then the
// characters; `capacity` is N of "counted text of N".
std::string CountedText(const ArticleRecord& record, int offset, int capacity);
void SetCountedText(ArticleRecord& record, int offset, int capacity, std::string_view text);

// A flag counts as set only when it holds exactly the one-character text "J".
inline bool FlagIsJ(const ArticleRecord& record, int offset) {
  return record[offset] == 1 && record[offset + 1] == 'J';
}

// The ten number and date fields to their stored form (IEEE doubles, the
// record manager's dates) and back to the working form, in place, in the
// order the access layer converts them. A stored number too large for the
// working form stays as it was stored, the other fields are converted, and
// the status names the first such number in record order, with its offset.
void RecordToStoredForm(ArticleRecord& record);
CodecStatus RecordToWorkingForm(ArticleRecord& record);

// RecordToWorkingForm in two steps, with the same bytes in the end. The
// first turns the article number to its working form and answers true when
// no stored number is too large for the working form, so that the second,
// which turns the other nine fields, cannot fail; it answers false, with
// the record as it was, otherwise (RecordToWorkingForm then says which).
bool ArticleNumberToWorkingForm(ArticleRecord& record);
void RestToWorkingForm(ArticleRecord& record);

constexpr int kFileDefinitionLength = 400;
using FileDefinition = std::array<uint8_t, kFileDefinitionLength>;

// The creation buffer of the article file: record length 111, page size
// 1024, one key at position 5 of length 8, key flags 0100h, IEEE floating
// point (extended type 2); every other byte zero.
FileDefinition MakeFileDefinition();

}  // namespace arpk
