// The columns of an article in artfile's CSV and JSON files: one per field
// of the 111-byte record, named for its offset, in record order. Only
// `article_number` is required; a column left out is zero or empty, as in a
// cleared record. The unconverted copy of the article number (offset 89) is
// no column: it is derived from the article number.
//
// Values pass to and from the record in its working form: numbers and date
// numbers as 6-byte reals, integers little-endian, texts as counted texts in
// code page 437.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "article/article_record.h"
#include "status/status.h"

namespace arpk {

enum class ColumnKind {
  kUpdateCount,  // 32-bit unsigned integer
  kNumber,       // 6-byte real in the working form, IEEE double when stored
  kDate,         // date number, counting years from 1900 (style S) or in full (style L)
  kInteger,      // 16-bit signed integer
  kText,         // counted text
};

struct ArticleColumn {
  std::string_view name;
  ColumnKind kind;
  int offset;
  int capacity = 0;   // texts: the N of "counted text of N"
  char style = '\0';  // dates: 'S' or 'L'
};

inline constexpr int kArticleColumnCount = 21;
inline constexpr int kArticleNumberColumn = 1;
inline constexpr int kDate20Column = 3;

inline constexpr std::array<ArticleColumn, kArticleColumnCount> kArticleColumns = {{
    {"update_count", ColumnKind::kUpdateCount, kUpdateCountOffset},
    {"article_number", ColumnKind::kNumber, kArticleNumberOffset},
    {"num_12", ColumnKind::kNumber, kNumber12Offset},
    {"date_20", ColumnKind::kDate, kDate20Offset, 0, 'S'},
    {"int_26", ColumnKind::kInteger, kInt26Offset},
    {"int_28", ColumnKind::kInteger, kInt28Offset},
    {"date_30", ColumnKind::kDate, kDate30Offset, 0, 'L'},
    {"num_36", ColumnKind::kNumber, kNumber36Offset},
    {"num_44", ColumnKind::kNumber, kNumber44Offset},
    {"num_52", ColumnKind::kNumber, kNumber52Offset},
    {"num_60", ColumnKind::kNumber, kNumber60Offset},
    {"text_68", ColumnKind::kText, kText68Offset, 6},
    {"num_75", ColumnKind::kNumber, kNumber75Offset},
    {"char_83", ColumnKind::kText, kChar83Offset, 1},
    {"pack", ColumnKind::kText, kPackFlagOffset, 1},
    {"mark", ColumnKind::kText, kMarkFlagOffset, 1},
    {"int_95", ColumnKind::kInteger, kInt95Offset},
    {"char_97", ColumnKind::kText, kChar97Offset, 1},
    {"int_99", ColumnKind::kInteger, kInt99Offset},
    {"num_101", ColumnKind::kNumber, kNumber101Offset},
    {"char_109", ColumnKind::kText, kChar109Offset, 1},
}};

// The index of the column named `name`, or nothing.
std::optional<int> FindArticleColumn(std::string_view name);

// The date whose stored bytes are all zero, in both date columns.
inline constexpr std::string_view kZeroDate = "0000-00-00";

// Sets the column's field of `record` (working form) from `text`: numbers
// in decimal (blanks around them ignored; empty sets zero), dates as their
// date number or yyyy-mm-dd, texts in UTF-8. Answers what is wrong, and
// then leaves the field as it was. A value stored but worth a word (an
// article number that is not whole, a date number that is no calendar day,
// a pack or mark flag other than J or N) sets `warning` when it is given.
Status SetColumnValue(const ArticleColumn& column, std::string_view text, ArticleRecord& record,
                      std::string* warning = nullptr);

// Appends the column's value of `record` (working form): numbers in decimal
// as SetColumnValue reads them back to the same bytes, texts in UTF-8.
void AppendColumnValue(const ArticleColumn& column, const ArticleRecord& record, std::string& out);

// The record's working form to its stored form, as the program converts
// it, except that a date_20 of -19000000 (what the all-zero stored date
// reads as, and no working value is converted to) is stored as zero bytes.
void ToStoredRecord(ArticleRecord& record);

// Sets the unconverted copy of the article number, as the access layer
// does before every request: the 6 bytes of the number's working form.
void CopyArticleNumber(ArticleRecord& record);

}  // namespace arpk
