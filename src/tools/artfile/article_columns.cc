// Article columns to and from the record's working form; see
// article_columns.h.
#include "tools/artfile/article_columns.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/cp437.h"
#include "recman/field_codec.h"
#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

using Real = std::array<uint8_t, 6>;

void PutLittleEndian(ArticleRecord& record, int offset, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian(const ArticleRecord& record, int offset, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
  return value;
}

// The bytes of a field that is not a text.
int FieldWidth(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::kUpdateCount:
      return 4;
    case ColumnKind::kNumber:
      return 8;
    case ColumnKind::kDate:
      return 6;
    case ColumnKind::kInteger:
      return 2;
    case ColumnKind::kText:
      break;
  }
  return 0;
}

std::optional<std::string> ToReal(double value, Real& real) {
  std::optional<Real> converted = DoubleToReal(value);
  if (!converted) return "number too large for the 6-byte real (2^127 or more)";
  if ((*converted)[0] == 0 && value != 0)
    return "number too small for the 6-byte real (below 2^-128)";
  real = *converted;
  return std::nullopt;
}

std::optional<std::string> ParseNumber(std::string_view text, Real& real) {
  double value = 0;
  if (std::optional<std::string> error = ParseDecimal(text, value)) return error;
  return ToReal(value, real);
}

// A date number, or a yyyy-mm-dd date turned into the date number of the
// style; it must come back unchanged from the stored date form, which holds
// day, month and year and nothing else.
std::optional<std::string> ParseDate(std::string_view text, char style, Real& real) {
  double number = 0;
  int year, month, day;
  if (ParseIsoDate(text, year, month, day)) {
    number = (style == 'S' ? year - 1900 : year) * 10000.0 + month * 100 + day;
  } else if (ParseDecimal(text, number)) {
    return "not a date number or yyyy-mm-dd date: " + QuoteForMessage(text);
  }
  if (std::optional<std::string> error = ToReal(number, real)) return error;
  Real slot = real;
  EncodeDate(slot, style);
  DecodeDate(slot, style);
  if (slot != real) {
    return std::string("date the stored date form cannot hold (style ") + style +
           "): " + QuoteForMessage(text);
  }
  return std::nullopt;
}

std::optional<std::string> ParseText(std::string_view text, int capacity, std::string& codes) {
  if (std::optional<std::string> error = Utf8ToCp437(text, codes)) return error;
  if (static_cast<int>(codes.size()) > capacity) {
    return "text too long for its field: " + std::to_string(codes.size()) +
           " characters, at most " + std::to_string(capacity);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> FindArticleColumn(std::string_view name) {
  for (int i = 0; i < kArticleColumnCount; ++i) {
    if (kArticleColumns[i].name == name) return i;
  }
  return std::nullopt;
}

std::optional<std::string> SetColumnValue(const ArticleColumn& column, std::string_view text,
                                          ArticleRecord& record) {
  if (column.kind == ColumnKind::kText) {
    std::string codes;  // at most a few characters: no allocation
    if (std::optional<std::string> error = ParseText(text, column.capacity, codes)) return error;
    SetCountedText(record, column.offset, column.capacity, codes);
    return std::nullopt;
  }
  text = TrimBlanks(text);
  if (text.empty()) {
    if (column.offset == kArticleNumberOffset) return "article number is empty";
    std::fill_n(record.begin() + column.offset, FieldWidth(column.kind), 0);
    return std::nullopt;
  }
  Real real{};
  int64_t whole = 0;
  switch (column.kind) {
    case ColumnKind::kUpdateCount:
      if (std::optional<std::string> error = ParseWhole(text, 0, UINT32_MAX, whole)) return error;
      PutLittleEndian(record, column.offset, static_cast<uint32_t>(whole), 4);
      return std::nullopt;
    case ColumnKind::kInteger:
      if (std::optional<std::string> error = ParseWhole(text, INT16_MIN, INT16_MAX, whole))
        return error;
      PutLittleEndian(record, column.offset, static_cast<uint32_t>(whole), 2);
      return std::nullopt;
    case ColumnKind::kNumber:
      if (std::optional<std::string> error = ParseNumber(text, real)) return error;
      break;
    case ColumnKind::kDate:
      if (std::optional<std::string> error = ParseDate(text, column.style, real)) return error;
      break;
    case ColumnKind::kText:
      break;
  }
  std::fill_n(record.begin() + column.offset, FieldWidth(column.kind), 0);
  std::copy(real.begin(), real.end(), record.begin() + column.offset);
  return std::nullopt;
}

void AppendColumnValue(const ArticleColumn& column, const ArticleRecord& record, std::string& out) {
  char buffer[16];
  switch (column.kind) {
    case ColumnKind::kUpdateCount: {
      auto end =
          std::to_chars(buffer, buffer + sizeof buffer, GetLittleEndian(record, column.offset, 4))
              .ptr;
      out.append(buffer, end);
      break;
    }
    case ColumnKind::kInteger: {
      auto value = static_cast<int16_t>(GetLittleEndian(record, column.offset, 2));
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
      break;
    }
    case ColumnKind::kNumber:
    case ColumnKind::kDate:
      AppendRealText(std::span<const uint8_t, 6>(record.data() + column.offset, 6), out);
      break;
    case ColumnKind::kText: {
      int length = std::min<int>(record[column.offset], column.capacity);
      out += Cp437ToUtf8(std::string_view(
          reinterpret_cast<const char*>(record.data()) + column.offset + 1, length));
      break;
    }
  }
}

void CopyArticleNumber(ArticleRecord& record) {
  std::copy_n(record.begin() + kArticleNumberOffset, 6, record.begin() + kArticleNumberCopyOffset);
}

}  // namespace arpk
