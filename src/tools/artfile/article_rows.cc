// Header and data rows of article files; see article_rows.h.
#include "tools/artfile/article_rows.h"

#include <cstdio>

#include "tools/artfile/article_columns.h"
#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (code < 0x20 || code == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", code);
      out += escape;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// Appends the column's value: a number as it is, a text through `quote`.
void AppendValue(const ArticleColumn& column, const ArticleRecord& record, std::string& out,
                 std::string& scratch, void (*quote)(std::string& out, std::string_view text)) {
  if (column.kind != ColumnKind::kText) {
    AppendColumnValue(column, record, out);
    return;
  }
  scratch.clear();
  AppendColumnValue(column, record, scratch);
  quote(out, scratch);
}

}  // namespace

std::optional<InputError> ReadHeader(std::span<const std::string_view> names, RowLayout& layout) {
  layout.columns.clear();
  std::vector<int> field_of_column(kArticleColumnCount, 0);
  for (size_t i = 0; i < names.size(); ++i) {
    const int field = static_cast<int>(i) + 1;
    std::string_view name = TrimBlanks(names[i]);
    std::optional<int> column = FindArticleColumn(name);
    if (!column) {
      std::string what =
          name.empty() ? "empty column name" : "unknown column " + QuoteForMessage(name);
      if (name == "article_number_copy") what += " (it is derived from article_number)";
      return InputError{0, field, what, {}};
    }
    if (int earlier = field_of_column[*column]) {
      return InputError{0,
                        field,
                        "duplicate column " + QuoteForMessage(name) + " (also column " +
                            std::to_string(earlier) + ")",
                        {}};
    }
    field_of_column[*column] = field;
    layout.columns.push_back(*column);
  }
  if (field_of_column[kArticleNumberColumn] == 0)
    return InputError{0, 0, "the header has no article_number column", {}};
  return std::nullopt;
}

std::optional<InputError> FillRecord(const RowLayout& layout,
                                     std::span<const std::string_view> fields,
                                     ArticleRecord& record) {
  if (fields.size() != layout.columns.size()) {
    return InputError{0,
                      0,
                      std::to_string(fields.size()) + " fields where the header has " +
                          std::to_string(layout.columns.size()),
                      {}};
  }
  record.fill(0);
  for (size_t i = 0; i < fields.size(); ++i) {
    const ArticleColumn& column = kArticleColumns[layout.columns[i]];
    if (std::optional<std::string> what = SetColumnValue(column, fields[i], record))
      return InputError{0, static_cast<int>(i) + 1, std::move(*what), std::string(column.name)};
  }
  CopyArticleNumber(record);
  return std::nullopt;
}

void AppendCsvHeader(std::string& out) {
  for (const ArticleColumn& column : kArticleColumns) {
    if (&column != &kArticleColumns[0]) out.push_back(',');
    out.append(column.name);
  }
  out.push_back('\n');
}

void AppendCsvRow(const ArticleRecord& record, std::string& out, std::string& scratch) {
  for (const ArticleColumn& column : kArticleColumns) {
    if (&column != &kArticleColumns[0]) out.push_back(',');
    AppendValue(column, record, out, scratch, AppendCsvField);
  }
  out.push_back('\n');
}

void AppendJsonObject(const ArticleRecord& record, std::string& out, std::string& scratch) {
  out.push_back('{');
  for (const ArticleColumn& column : kArticleColumns) {
    if (&column != &kArticleColumns[0]) out.push_back(',');
    out.push_back('"');
    out.append(column.name);
    out += "\":";
    AppendValue(column, record, out, scratch, AppendJsonString);
  }
  out.push_back('}');
}

void AppendHexLine(std::span<const uint8_t> bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  out.push_back('\n');
}

}  // namespace arpk
