// Rows of an article CSV file: the header row, whose names say which
// column each field holds, and the data rows that become records; and the
// rows artfile writes, in CSV and in JSON, one per record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "article/article_record.h"
#include "status/status.h"
#include "tools/artfile/article_columns.h"
#include "tools/artfile/csv.h"

namespace arpk {

// For each field of a row, the index of its article column.
struct RowLayout {
  std::vector<int> columns;
};

// Reads the header row: every name must be a known column, none twice, and
// article_number among them. Answers every fault of the header (an unknown
// name with the nearest column name, a header that seems to be separated
// by ";" or tabs), empty when the layout is set. The errors' line is left
// to the caller.
std::vector<InputError> ReadHeader(std::span<const std::string_view> names, RowLayout& layout);

// "update_count, article_number, ...": every column, in record order.
std::string ColumnNameList();

// Makes `record` (working form) from one data row: cleared, every field of
// the row set, the article number copied. Answers the faults of every
// field (empty when the record is made); the errors' line is left to the
// caller, as is the line of each warning added to `warnings` (when given).
std::vector<InputError> FillRecord(const RowLayout& layout,
                                   std::span<const std::string_view> fields, ArticleRecord& record,
                                   std::vector<InputError>* warnings = nullptr);

// The text of every column of one record, as a row holds it (before CSV
// or JSON quoting), in one buffer reused from record to record.
struct RowTexts {
  std::string text;
  std::array<uint32_t, kArticleColumnCount + 1> start{};  // of each column's text
  std::string_view operator[](int column) const;
};

// The texts of the record `record` (working form).
void FormatRow(const ArticleRecord& record, RowTexts& row);

// Checks that the record `stored` (stored form) can be written as a row
// that imports again to the same bytes (but for the copy of the article
// number, which import makes anew), sets `working` to its working form and
// `row` to the texts it is written as. Answers, when it cannot, which field
// stands in the way and why.
Status ToExportableRow(const ArticleRecord& stored, ArticleRecord& working, RowTexts& row);

// The header row and the row of one record, each ended by a line feed.
void AppendCsvHeader(std::string& out);
void AppendCsvRow(const RowTexts& row, std::string& out);
void AppendCsvRow(const ArticleRecord& record, std::string& out);  // working form

// One record as a JSON object on one line, the columns as its keys in order
// (no line end).
void AppendJsonObject(const RowTexts& row, std::string& out);
void AppendJsonObject(const ArticleRecord& record, std::string& out);  // working form

// `text` as a JSON string, quoted and escaped.
void AppendJsonString(std::string& out, std::string_view text);

// The bytes as hexdump -C shows them: 16 a line, each line the offset (8
// hexadecimal digits), the bytes in hexadecimal (two groups of eight) and
// the printable ASCII characters between bars, other bytes as ".".
void AppendHexDump(std::span<const uint8_t> bytes, std::string& out);

}  // namespace arpk
