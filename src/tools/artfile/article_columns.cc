// Article columns to and from the record's working form; see
// article_columns.h.
#include "tools/artfile/article_columns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "field_codec/date_codec.h"
#include "field_codec/field_codec.h"
#include "platform/dos/cp437.h"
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

StatusOr<Real> ToReal(double value) {
  std::optional<Real> converted = DoubleToReal(value);
  if (!converted) return Status::Error("number too large to store (2^127, about 1.7e38, or more)");
  if ((*converted)[0] == 0 && value != 0)
    return Status::Error("number too small to store (below 2^-128, about 2.9e-39, and not 0)");
  return *converted;
}

// The working form of a date whose stored bytes are all zero, written
// 0000-00-00: in the style that counts years from 1900 the stored year 0
// reads as -19000000, a number no working value is stored back as.
double ZeroDateNumber(const ArticleColumn& column) {
  return column.style == 'S' ? -static_cast<double>(date_slot::kStyleSNumberOffset) : 0;
}

std::string DateForms(const ArticleColumn& column) {
  return column.style == 'S'
             ? "(year-1900)*10000+month*100+day for the years 1900 to 9999, or yyyy-mm-dd"
             : "year*10000+month*100+day, a whole number from 0 to 99999999, or yyyy-mm-dd";
}

// A date number, or a yyyy-mm-dd date turned into the column's date number;
// it must come back unchanged from the stored date form, which holds day,
// month and year and nothing else. A date number is taken as the stored
// form holds it, a calendar day or not (export writes every stored date
// so); one that is no calendar day, other than 0, draws a warning.
StatusOr<Real> ParseDate(const ArticleColumn& column, std::string_view text, std::string* warning) {
  const bool from_1900 = column.style == 'S';
  double number = 0;
  int year, month, day;
  bool as_number = false;
  if (ParseIsoDate(text, year, month, day)) {
    if (year == 0 && month == 0 && day == 0) {
      number = ZeroDateNumber(column);
    } else if (!IsCalendarDate(year, month, day)) {
      return Status::Error("no such day in the calendar: " + QuoteForMessage(text));
    } else {
      number = (from_1900 ? year - 1900 : year) * 10000.0 + month * 100 + day;
    }
  } else if (StatusOr<double> decimal = ParseDecimal(text); decimal.ok()) {
    number = *decimal;
    as_number = true;
  } else {
    return Status::Error("not a date number or yyyy-mm-dd date: " + QuoteForMessage(text));
  }
  StatusOr<Real> real = ToReal(number);
  if (!real.ok() || number == ZeroDateNumber(column)) return real;
  Real slot = *real;
  EncodeDate(slot, column.style);
  DecodeDate(slot, column.style);
  if (slot != *real) {
    return Status::Error(std::string(column.name) + " cannot hold " + QuoteForMessage(text) +
                         ": it takes " + DateForms(column));
  }
  if (as_number && warning && number != 0) {
    // Whole and in range: the stored form gave it back unchanged.
    auto n = static_cast<int64_t>(number);
    int full_year = static_cast<int>(n / 10000) + (from_1900 ? 1900 : 0);
    if (!IsCalendarDate(full_year, static_cast<int>(n / 100 % 100), static_cast<int>(n % 100))) {
      *warning = std::string(column.name) + " " + QuoteForMessage(text) +
                 " is no calendar day; stored as given";
    }
  }
  return real;
}

// The article number is the key: it must be stored as written. The 6-byte
// real holds every whole number up to 2^40 in magnitude and not all above.
Status CheckArticleNumber(std::string_view text, double value, std::string* warning) {
  constexpr double kExactLimit = 0x1p40;
  if (std::fabs(value) > kExactLimit) {
    return Status::Error(
        "article number too large to store exactly (at most 1099511627776 in size): " +
        QuoteForMessage(text));
  }
  if (warning && std::trunc(value) != value) {
    std::string shown = SixColumnText(value);
    *warning = "article number " + QuoteForMessage(text) +
               " is not whole; stored as given, the pack list shows it as " +
               std::string(TrimBlanks(shown));
  }
  return Status::Ok();
}

// A number column's value; for the article number, one stored exactly.
StatusOr<Real> ParseNumber(const ArticleColumn& column, std::string_view text,
                           std::string* warning) {
  StatusOr<double> value = ParseDecimal(text);
  if (!value.ok()) return value.status();
  if (column.offset == kArticleNumberOffset) {
    if (Status exact = CheckArticleNumber(text, *value, warning); !exact.ok()) return exact;
  }
  return ToReal(*value);
}

Status ParseText(std::string_view text, int capacity, std::string& codes) {
  if (Status read = Utf8ToCp437(text, codes); !read.ok()) return read;
  if (static_cast<int>(codes.size()) > capacity) {
    return Status::Error("text too long for its field: " + std::to_string(codes.size()) +
                         " characters, at most " + std::to_string(capacity));
  }
  return Status::Ok();
}

}  // namespace

std::optional<int> FindArticleColumn(std::string_view name) {
  for (int i = 0; i < kArticleColumnCount; ++i) {
    if (kArticleColumns[i].name == name) return i;
  }
  return std::nullopt;
}

Status SetColumnValue(const ArticleColumn& column, std::string_view text, ArticleRecord& record,
                      std::string* warning) {
  if (column.kind == ColumnKind::kText) {
    std::string codes;  // at most a few characters: no allocation
    if (Status read = ParseText(text, column.capacity, codes); !read.ok()) return read;
    SetCountedText(record, column.offset, column.capacity, codes);
    // A stored file may hold any flag, so any is stored; but the pack list
    // counts only J, and a j or an X is most likely a slip.
    const bool flag = column.offset == kPackFlagOffset || column.offset == kMarkFlagOffset;
    if (flag && warning && !codes.empty() && codes != "J" && codes != "N") {
      *warning = std::string(column.name) + " " + QuoteForMessage(text) +
                 " is neither J nor N; stored as given, arpk01 counts only J";
    }
    return Status::Ok();
  }
  text = TrimBlanks(text);
  if (text.empty()) {
    if (column.offset == kArticleNumberOffset) return Status::Error("article number is empty");
    std::fill_n(record.begin() + column.offset, FieldWidth(column.kind), 0);
    return Status::Ok();
  }
  switch (column.kind) {
    case ColumnKind::kUpdateCount: {
      StatusOr<int64_t> whole = ParseWhole(text, 0, UINT32_MAX);
      if (!whole.ok()) return whole.status();
      PutLittleEndian(record, column.offset, static_cast<uint32_t>(*whole), 4);
      return Status::Ok();
    }
    case ColumnKind::kInteger: {
      StatusOr<int64_t> whole = ParseWhole(text, INT16_MIN, INT16_MAX);
      if (!whole.ok()) return whole.status();
      PutLittleEndian(record, column.offset, static_cast<uint32_t>(*whole), 2);
      return Status::Ok();
    }
    case ColumnKind::kNumber:
    case ColumnKind::kDate:
    case ColumnKind::kText:
      break;
  }
  const StatusOr<Real> real = column.kind == ColumnKind::kDate ? ParseDate(column, text, warning)
                                                               : ParseNumber(column, text, warning);
  if (!real.ok()) return real.status();
  std::fill_n(record.begin() + column.offset, FieldWidth(column.kind), 0);
  std::copy(real->begin(), real->end(), record.begin() + column.offset);
  return Status::Ok();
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
    case ColumnKind::kDate:
      if (RealToDouble(std::span<const uint8_t, 6>(record.data() + column.offset, 6)) ==
              ZeroDateNumber(column) &&
          column.style == 'S') {
        out += kZeroDate;
        break;
      }
      [[fallthrough]];
    case ColumnKind::kNumber:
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

void ToStoredRecord(ArticleRecord& record) {
  const ArticleColumn& date_20 = kArticleColumns[kDate20Column];
  auto slot = std::span<uint8_t, 6>(record.data() + date_20.offset, 6);
  const bool zero_date = RealToDouble(slot) == ZeroDateNumber(date_20);
  RecordToStoredForm(record);
  if (zero_date) std::fill(slot.begin(), slot.end(), 0);
}

void CopyArticleNumber(ArticleRecord& record) {
  std::copy_n(record.begin() + kArticleNumberOffset, 6, record.begin() + kArticleNumberCopyOffset);
}

}  // namespace arpk
