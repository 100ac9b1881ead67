// Header and data rows of article files; see article_rows.h.
#include "tools/artfile/article_rows.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "field_codec/field_codec.h"
#include "tools/artfile/article_columns.h"
#include "tools/artfile/nearest_name.h"
#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

// The column whose field holds the byte at `offset`.
const ArticleColumn& ColumnAt(size_t offset) {
  // Keeps the last column that starts at or before the offset, so kArticleColumns must stay in
  // record order. Offset 70 gives text_68, since the next column starts at 75. A byte that belongs
  // to no column is put down to the column before it.
  const ArticleColumn* field = &kArticleColumns[0];
  for (const ArticleColumn& column : kArticleColumns) {
    if (static_cast<size_t>(column.offset) <= offset) field = &column;
  }
  return *field;
}

}  // namespace

std::vector<InputError> ReadHeader(std::span<const std::string_view> names, RowLayout& layout) {
  layout.columns.clear();
  std::vector<InputError> errors;
  if (names.size() == 1) {
    // One column whose name holds another separator: the file is most
    // likely separated by it.
    for (auto [separator, shown] : {std::pair{';', "\";\""}, std::pair{'\t', "tabs"}}) {
      if (names[0].find(separator) != std::string_view::npos) {
        errors.push_back({0,
                          1,
                          std::string("the header is one column that holds ") +
                              (separator == ';' ? "\";\"" : "a tab") +
                              ": the file seems to be separated by " + shown +
                              ", and artfile reads commas",
                          {}});
        // Returns with this error alone, since the checks below would report the same cause again
        // as an unknown column and a missing article_number.
        return errors;
      }
    }
  }
  std::array<std::string_view, kArticleColumnCount> column_names;
  for (int i = 0; i < kArticleColumnCount; ++i) column_names[i] = kArticleColumns[i].name;
  // Holds for each column the field that named it, counted from 1, with 0 for not seen. The header
  // "pack,mark,pack" thus reports field 3 as a duplicate of column 1, and a 0 left for
  // article_number shows that it is missing.
  std::vector<int> field_of_column(kArticleColumnCount, 0);
  for (size_t i = 0; i < names.size(); ++i) {
    const int field = static_cast<int>(i) + 1;
    std::string_view name = TrimBlanks(names[i]);
    std::optional<int> column = FindArticleColumn(name);
    if (!column) {
      std::string what =
          name.empty() ? "empty column name" : "unknown column " + QuoteForMessage(name);
      // Answered before the search for a near name, so that the user learns why there is no such
      // column instead of getting a spelling hint.
      if (name == "article_number_copy") {
        what += " (it is derived from article_number)";
      } else if (std::optional<std::string_view> nearest = NearestName(name, column_names);
                 nearest && !name.empty()) {
        what += " (did you mean " + std::string(*nearest) + "?)";
      }
      errors.push_back({0, field, what, {}});
      // Holds the place of the refused name. FillRecord uses the entries as indexes without a
      // check, so -1 must not leave this function: the layout is emptied at the end whenever an
      // error was recorded.
      layout.columns.push_back(-1);
      continue;
    }
    if (int earlier = field_of_column[*column]) {
      errors.push_back({0,
                        field,
                        "duplicate column " + QuoteForMessage(name) + " (also column " +
                            std::to_string(earlier) + ")",
                        {}});
      layout.columns.push_back(-1);
      continue;
    }
    field_of_column[*column] = field;
    layout.columns.push_back(*column);
  }
  if (field_of_column[kArticleNumberColumn] == 0)
    errors.push_back({0, 0, "the header has no article_number column", {}});
  if (!errors.empty()) layout.columns.clear();
  return errors;
}

std::string ColumnNameList() {
  std::string list;
  for (const ArticleColumn& column : kArticleColumns) {
    if (!list.empty()) list += ", ";
    list += column.name;
  }
  return list;
}

std::vector<InputError> FillRecord(const RowLayout& layout,
                                   std::span<const std::string_view> fields, ArticleRecord& record,
                                   std::vector<InputError>* warnings) {
  std::vector<InputError> errors;
  // Checked before the record is touched; the loop below indexes fields and layout.columns with
  // the same i and relies on their equal length.
  if (fields.size() != layout.columns.size()) {
    errors.push_back({0,
                      0,
                      CountOf(fields.size(), "field") + " where the header has " +
                          std::to_string(layout.columns.size()),
                      {}});
    return errors;
  }
  // Clearing gives the columns left out of the file their zero or empty value and keeps nothing of
  // an earlier row when the caller reuses the record.
  record.fill(0);
  std::string warning;
  for (size_t i = 0; i < fields.size(); ++i) {
    const ArticleColumn& column = kArticleColumns[layout.columns[i]];
    const int field = static_cast<int>(i) + 1;
    // Without a warnings list SetColumnValue gets a null pointer, so the local text stays empty
    // and the null list is not dereferenced below.
    if (Status set = SetColumnValue(column, fields[i], record, warnings ? &warning : nullptr);
        !set.ok()) {
      errors.push_back({0, field, set.message(), std::string(column.name)});
      // Goes on to the next field, so that one pass reports the faults of the whole row.
      continue;
    }
    if (!warning.empty()) {
      warnings->push_back({0, field, std::move(warning), std::string(column.name)});
      // A moved-from string has no specified content; without this the next field could be given
      // the same warning again.
      warning.clear();
    }
  }
  // Must come after the loop, because article_number may stand in any field of the row.
  CopyArticleNumber(record);
  return errors;
}

// A column's text ends where the next one starts, which is why start has one entry more than there
// are columns. The view points into text and is valid only until the row is formatted again.
std::string_view RowTexts::operator[](int column) const {
  return std::string_view(text).substr(start[column], start[column + 1] - start[column]);
}

// Records positions instead of views, because text may move in memory as it grows. An update_count
// of "0" followed by an article_number of "1001" gives start values 0, 1 and 5.
void FormatRow(const ArticleRecord& record, RowTexts& row) {
  row.text.clear();
  for (int i = 0; i < kArticleColumnCount; ++i) {
    row.start[i] = static_cast<uint32_t>(row.text.size());
    AppendColumnValue(kArticleColumns[i], record, row.text);
  }
  row.start[kArticleColumnCount] = static_cast<uint32_t>(row.text.size());
}

// Proves the round trip by making it: stored bytes to working form, to texts, back through
// SetColumnValue into a fresh record, to stored form again, and then a byte comparison with the
// original. On failure working and row may already be overwritten.
Status ToExportableRow(const ArticleRecord& stored, ArticleRecord& working, RowTexts& row) {
  working = stored;
  if (CodecStatus decoded = RecordToWorkingForm(working); !decoded.ok()) {
    char text[32];
    // 17 significant digits identify a double exactly, and the longest such text, with sign and
    // exponent, takes 24 characters of the 32.
    std::snprintf(text, sizeof text, "%.17g", decoded.value());
    return Status::Error(std::string(ColumnAt(decoded.offset()).name) + " holds " + text +
                         ", too large for the working form");
  }
  // The row the record is written as, each field read back as import reads
  // it: the texts are made once, for the check and for the output.
  FormatRow(working, row);
  ArticleRecord back{};
  for (int i = 0; i < kArticleColumnCount; ++i) {
    const ArticleColumn& column = kArticleColumns[i];
    // No warning text is asked for: a value that is merely odd, such as an article number that is
    // not whole, may still be exported.
    if (Status set = SetColumnValue(column, row[i], back); !set.ok())
      return Status::Error(std::string(column.name) + " would not import again: " + set.message());
  }
  ToStoredRecord(back);
  // The copy of the article number is no value of its own: import makes it
  // from article_number, and the program rewrites it before every request.
  std::copy_n(stored.begin() + kArticleNumberCopyOffset, 6,
              back.begin() + kArticleNumberCopyOffset);
  // Only the first differing byte is reported, under the column ColumnAt finds for it. One way to
  // get here is a stored double with more digits than a 6-byte real can hold: it is rounded in the
  // working form and comes back as other bytes.
  auto differ = std::mismatch(stored.begin(), stored.end(), back.begin()).first;
  if (differ == stored.end()) return Status::Ok();
  const int offset = static_cast<int>(differ - stored.begin());
  return Status::Error(std::string(ColumnAt(offset).name) +
                       " holds stored bytes no value of its column is stored as");
}

void AppendCsvHeader(std::string& out) {
  for (const ArticleColumn& column : kArticleColumns) {
    // Detects the first column by its address, which works only while the loop variable is a
    // reference into kArticleColumns; a copy would put a comma before the first name.
    if (&column != &kArticleColumns[0]) out.push_back(',');
    out.append(column.name);
  }
  out.push_back('\n');
}

void AppendCsvRow(const RowTexts& row, std::string& out) {
  for (int i = 0; i < kArticleColumnCount; ++i) {
    if (i > 0) out.push_back(',');
    // Only texts go through the CSV quoting, since a text may hold a comma or a quote itself.
    if (kArticleColumns[i].kind == ColumnKind::kText) {
      AppendCsvField(out, row[i]);
    } else {
      out.append(row[i]);
    }
  }
  out.push_back('\n');
}

void AppendJsonObject(const RowTexts& row, std::string& out) {
  out.push_back('{');
  for (int i = 0; i < kArticleColumnCount; ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('"');
    out.append(kArticleColumns[i].name);
    out += "\":";
    if (kArticleColumns[i].kind == ColumnKind::kText) {
      AppendJsonString(out, row[i]);
    } else {
      out.append(row[i]);
    }
  }
  out.push_back('}');
}

// Makes a new buffer on every call. Loops over many records do better to keep one RowTexts and use
// the overload that takes it.
void AppendCsvRow(const ArticleRecord& record, std::string& out) {
  RowTexts row;
  FormatRow(record, row);
  AppendCsvRow(row, out);
}

void AppendJsonObject(const ArticleRecord& record, std::string& out) {
  RowTexts row;
  FormatRow(record, row);
  AppendJsonObject(row, out);
}

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    // Must be unsigned: where char is signed, the bytes of a UTF-8 sequence are negative and would
    // pass the test for control characters below. As it is, bytes from 0x80 up are copied
    // unchanged.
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

void AppendHexDump(std::span<const uint8_t> bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  constexpr size_t kPerLine = 16;
  for (size_t start = 0; start < bytes.size(); start += kPerLine) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%08zx  ", start);
    out += offset;
    // A 111-byte record gives six full lines and a last one with n = 15. Empty input writes
    // nothing.
    const size_t n = std::min(kPerLine, bytes.size() - start);
    for (size_t i = 0; i < kPerLine; ++i) {
      if (i < n) {
        out.push_back(kDigits[bytes[start + i] >> 4]);
        out.push_back(kDigits[bytes[start + i] & 0xF]);
        out.push_back(' ');
      } else {
        // Three blanks stand for each missing byte, the width of two digits and a space, so that
        // the bars of a short last line stay in column.
        out += "   ";
      }
      if (i == 7) out.push_back(' ');
    }
    out += " |";
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = bytes[start + i];
      out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
    }
    out += "|\n";
  }
}

}  // namespace arpk
