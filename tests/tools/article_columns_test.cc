// Article column values: text to the record's working form, faults named
// for people, and numbers written back as text that reads to the same bytes.
#include "tools/artfile/article_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <random>

#include "field_codec/field_codec.h"
#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

using Bytes = std::vector<uint8_t>;

// An unknown name is recorded as a failure but does not stop the test: the lookup falls back to
// column 0, so the returned reference always points into the table.
const ArticleColumn& Column(std::string_view name) {
  std::optional<int> index = FindArticleColumn(name);
  EXPECT_TRUE(index.has_value()) << name;
  return kArticleColumns[index.value_or(0)];
}

// Copies the bytes without a bounds check, so offset + n must stay within the record. With n = 0
// the result is empty.
Bytes At(const ArticleRecord& r, int offset, int n) {
  return Bytes(r.begin() + offset, r.begin() + offset + n);
}

// The expected bytes come from DoubleToReal itself, so cases using this helper compare against
// that conversion and not against bytes written by hand. If the value does not fit, the empty
// result would match any field in a later comparison, and the EXPECT here is what shows the
// failure.
Bytes RealBytes(double value) {
  std::optional<std::array<uint8_t, 6>> real = DoubleToReal(value);
  EXPECT_TRUE(real.has_value());
  return real ? Bytes(real->begin(), real->end()) : Bytes{};
}

TEST(ArticleColumnsTest, TableFollowsTheRecordLayout) {
  ASSERT_EQ(kArticleColumns[kArticleNumberColumn].name, "article_number");
  // The running sum is where the next column must begin. Starting from 0 and adding each field's
  // size, it proves that the table is in record order, without gaps or overlaps.
  int expected_offset = 0;
  for (const ArticleColumn& c : kArticleColumns) {
    EXPECT_EQ(c.offset, expected_offset) << c.name;
    switch (c.kind) {
      case ColumnKind::kUpdateCount:
        expected_offset += 4;
        break;
      // The field takes 8 bytes although a real has 6; an empty num_12 is expected to zero all 8.
      case ColumnKind::kNumber:
        expected_offset += 8;
        break;
      case ColumnKind::kDate:
        expected_offset += 6;
        break;
      case ColumnKind::kInteger:
        expected_offset += 2;
        break;
      // One length byte comes before the characters: text_68 has a capacity of 6 and so takes 7
      // bytes.
      case ColumnKind::kText:
        expected_offset += 1 + c.capacity;
        break;
    }
    // The second copy of the article number sits between or after the columns, so the walk has to
    // step over its 6 bytes. The step is taken only if a column ends exactly at that offset;
    // otherwise the sums below no longer agree.
    if (expected_offset == kArticleNumberCopyOffset) expected_offset += 6;  // no column
  }
  // Catches a column missing at the end of the table, which the offset checks in the loop cannot
  // see.
  EXPECT_EQ(expected_offset, kArticleRecordLength);
}

// When a fault is expected, bytes stays empty and is not looked at. Otherwise only as many bytes
// as are listed get compared, so a case may give just the start of a field.
struct ValueCase {
  const char* column;
  std::string text;
  Bytes bytes;        // the field's first bytes afterwards (working form)
  const char* fault;  // part of the message, or nullptr
};

TEST(ArticleColumnsTest, SetsValuesAndNamesFaults) {
  // Written out by hand to pin the byte layout. 0x8B is 139, and 139 - 129 gives the power 2^10;
  // 1234 / 1024 = 1.205078125, whose fraction times 128 is 26.25: 0x1A in the last byte and 0x40
  // in the one before. The top bit of the last byte is the sign.
  const Bytes real_1234 = {0x8B, 0x00, 0x00, 0x00, 0x40, 0x1A};
  // A real keeps 40 significant bits, so whole numbers are exact up to 2^40 = 1099511627776. The
  // article number is refused beyond that, while other number columns round. A date in date_20 is
  // held as (year - 1900) * 10000 + month * 100 + day, so 2023-09-01 becomes 1230901; date_30
  // keeps the full year.
  const ValueCase cases[] = {
      {"article_number", "1234", real_1234, nullptr},
      {"article_number", " 1234 ", real_1234, nullptr},
      {"article_number", "+1234.0", real_1234, nullptr},
      {"article_number", "1.234e3", real_1234, nullptr},
      {"article_number", "-5", RealBytes(-5), nullptr},
      {"article_number", "0", Bytes(6, 0), nullptr},
      {"article_number", "", {}, "article number is empty"},
      {"article_number", "inf", {}, "not a number"},
      {"article_number", "nan", {}, "not a number"},
      {"article_number", "1e400", {}, "out of range"},
      {"article_number", "1e38", {}, "too large to store exactly"},
      {"num_44", "1e38", RealBytes(1e38), nullptr},
      {"article_number", "2e38", {}, "too large"},
      {"article_number", "1099511627776", RealBytes(0x1p40), nullptr},
      {"article_number", "-1099511627776", RealBytes(-0x1p40), nullptr},
      {"article_number", "1099511627777", {}, "too large to store exactly"},
      {"article_number", "-1099511627777", {}, "too large to store exactly"},
      {"article_number", "2199023255552", {}, "too large to store exactly"},  // 2^41, even so
      {"article_number", "12.5", RealBytes(12.5), nullptr},
      {"num_12", "1099511627777", RealBytes(1099511627777.0), nullptr},  // rounded, as any number
      {"num_12", "1e-38", RealBytes(1e-38), nullptr},
      {"num_12", "1e-40", {}, "too small"},
      {"num_12", "", Bytes(8, 0), nullptr},
      {"num_12", "abc", {}, "not a number: \"abc\""},
      {"num_12", "1,5", {}, "not a number"},
      {"num_12", "0x10", {}, "not a number"},
      {"num_12", "1.2.3", {}, "not a number"},
      {"num_12", ".5", RealBytes(0.5), nullptr},
      {"update_count", "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, nullptr},
      {"update_count", "", {0, 0, 0, 0}, nullptr},
      {"update_count", "4294967296", {}, "out of range (0 to 4294967295)"},
      {"update_count", "-1", {}, "out of range"},
      {"update_count", "1.5", {}, "not a whole number"},
      {"int_26", "-32768", {0x00, 0x80}, nullptr},
      {"int_26", "32767", {0xFF, 0x7F}, nullptr},
      {"int_99", "-8", {0xF8, 0xFF}, nullptr},
      {"int_28", "32768", {}, "out of range (-32768 to 32767)"},
      {"int_95", "x", {}, "not a number"},
      {"date_20", "1230901", RealBytes(1230901), nullptr},
      {"date_20", "2023-09-01", RealBytes(1230901), nullptr},
      {"date_20", "1999-12-31", RealBytes(991231), nullptr},
      {"date_20", "0", Bytes(6, 0), nullptr},
      {"date_20", "1899-12-31", {}, "cannot hold"},
      {"date_20", "81000101", {}, "cannot hold"},  // year 9100: five digits stored
      {"date_30", "20231231", RealBytes(20231231), nullptr},
      {"date_30", "20230230", RealBytes(20230230), nullptr},  // held as it comes
      {"date_30", "2024-02-29", RealBytes(20240229), nullptr},
      {"date_30", "2023-02-29", {}, "no such day in the calendar"},
      {"date_30", "2024-02-30", {}, "no such day in the calendar"},
      {"date_30", "2024-13-01", {}, "no such day in the calendar"},
      {"date_30", "20241399", RealBytes(20241399), nullptr},  // a number is taken as stored
      {"date_30", "24-01-01", {}, "not a date number or yyyy-mm-dd"},
      {"date_30", "0000-00-00", Bytes(6, 0), nullptr},
      {"date_20", "0000-00-00", RealBytes(-19000000), nullptr},  // all-zero stored bytes
      {"date_20", "-19000000", RealBytes(-19000000), nullptr},
      {"date_20", "-10000", {}, "date_20 cannot hold \"-10000\": it takes (year-1900)"},
      {"date_30", "20241399.5", {}, "date_30 cannot hold"},
      {"date_30", "20231230.5", {}, "cannot hold"},
      {"date_30", "123456789", {}, "cannot hold"},
      {"date_30", "-1", {}, "cannot hold"},
      {"text_68", "RIVET", {5, 'R', 'I', 'V', 'E', 'T', 0}, nullptr},
      {"text_68", "\xC3\xA4\xC3\xB6\xE2\x94\x80", {3, 0x84, 0x94, 0xC4}, nullptr},
      {"text_68", "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", {6, 0x8E, 0x8E}, nullptr},
      {"text_68", " a,b ", {5, ' ', 'a', ',', 'b', ' '}, nullptr},
      {"text_68", "ABCDEFG", {}, "text too long for its field: 7 characters, at most 6"},
      {"text_68", "\xE2\x82\xAC", {}, "(U+20AC) cannot be stored in code page 437"},
      {"text_68", "a\xC3", {}, "not valid UTF-8"},
      {"text_68", "\xC0\xAF", {}, "not valid UTF-8"},      // overlong
      {"text_68", "\xED\xA0\x80", {}, "not valid UTF-8"},  // surrogate
      {"pack", "J", {1, 'J'}, nullptr},
      {"pack", "", {0, 0}, nullptr},
      {"mark", "JJ", {}, "at most 1"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = \"" + c.text + "\"");
    const ArticleColumn& column = Column(c.column);
    ArticleRecord record;
    record.fill(0);
    // The mark also serves the cases that succeed: where zeros are expected, as for an empty
    // update_count, it shows that the field was really written and not just left at the fill
    // value.
    record[column.offset] = 0x55;  // a fault must leave the field as it was
    Status fault = SetColumnValue(column, c.text, record);
    if (c.fault) {
      ASSERT_FALSE(fault.ok());
      EXPECT_NE(fault.message().find(c.fault), std::string::npos) << fault.message();
      EXPECT_EQ(record[column.offset], 0x55);
    } else {
      ASSERT_TRUE(fault.ok()) << fault.message();
      EXPECT_EQ(At(record, column.offset, static_cast<int>(c.bytes.size())), c.bytes);
    }
  }
}

TEST(ArticleColumnsTest, WarnsOfValuesStoredAsGiven) {
  struct Case {
    const char* column;
    const char* text;
    const char* warning;  // part of it, or "" for none
  } cases[] = {
      {"article_number", "12.5",
       "article number \"12.5\" is not whole; stored as given, the pack "
       "list shows it as 13"},
      {"article_number", "-12.5", "shows it as -13"},
      {"article_number", "0.1", "shows it as 0"},
      {"article_number", "13", ""},
      {"article_number", "1.3e1", ""},
      {"date_30", "20241399", "date_30 \"20241399\" is no calendar day; stored as given"},
      {"date_30", "20230229", "no calendar day"},
      {"date_30", "20240229", ""},
      {"date_30", "0", ""},
      {"date_30", "0000-00-00", ""},
      {"date_20", "1241399", "date_20 \"1241399\" is no calendar day"},
      {"date_20", "1240229", ""},
      {"date_20", "0", ""},
      {"date_20", "0000-00-00", ""},
      {"num_12", "12.5", ""},
      {"pack", "j", "pack \"j\" is neither J nor N; stored as given, arpk01 counts only J"},
      {"mark", "X", "mark \"X\" is neither J nor N"},
      {"pack", "J", ""},
      {"mark", "N", ""},
      {"pack", "", ""},
      {"char_83", "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.text);
    ArticleRecord record{};
    // Fresh for each case, so that a warning from the case before cannot pass for this one.
    std::string warning;
    ASSERT_TRUE(SetColumnValue(Column(c.column), c.text, record, &warning).ok());
    // An empty expectation needs its own branch, because find("") succeeds in any string and would
    // let an unwanted warning through.
    if (*c.warning == '\0') {
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
    }
  }
}

struct TextCase {
  std::string input;
  std::string written;
};

TEST(ArticleColumnsTest, WritesNumbersShortAndExact) {
  // 0.1 has no exact binary form, yet the text must be 0.1 and not the long decimal expansion of
  // the stored real. 1e20 is whole but not below 2^53, so it comes out with an exponent.
  const TextCase cases[] = {
      {"0", "0"},
      {"1234", "1234"},
      {"-5", "-5"},
      {"103.77", "103.77"},
      {"0.314", "0.314"},
      {"-8.3", "-8.3"},
      {"12345678", "12345678"},
      {"1e20", "1e+20"},
      {"0.1", "0.1"},
      {"1e-38", "1e-38"},
      {"+2.50", "2.5"},
      {"1099511627775", "1099511627775"},  // 2^40 - 1: still exact
  };
  const ArticleColumn& column = Column("num_36");
  for (const TextCase& c : cases) {
    ArticleRecord record{};
    ASSERT_TRUE(SetColumnValue(column, c.input, record).ok()) << c.input;
    std::string text;
    AppendColumnValue(column, record, text);
    EXPECT_EQ(text, c.written) << c.input;
  }
}

TEST(ArticleColumnsTest, EveryRealReadsBackToTheSameBytes) {
  // The fixed seed makes every run draw the same values, so a failure can be repeated.
  std::mt19937_64 random(20240229);
  const ArticleColumn& column = Column("num_101");
  for (int i = 0; i < 20000; ++i) {
    ArticleRecord record{};
    uint64_t bits = random();
    // An exponent byte of 0 means the value zero whatever the other bytes hold. Random bytes
    // behind it would be written as 0 and read back as all zeros, which would fail the comparison.
    record[column.offset] = static_cast<uint8_t>(1 + bits % 255);  // any exponent but zero
    for (int b = 1; b < 6; ++b) record[column.offset + b] = static_cast<uint8_t>(bits >> (8 * b));
    std::string text;
    AppendColumnValue(column, record, text);
    ArticleRecord back{};
    ASSERT_TRUE(SetColumnValue(column, text, back).ok()) << text;
    ASSERT_EQ(At(back, column.offset, 6), At(record, column.offset, 6)) << text;
  }
}

// The literal definition of a number's text: whole numbers below 2^53 as
// integers, else the fewest significant digits, 1 to 17, that read back to
// the same real.
std::string ShortestTextByDefinition(std::span<const uint8_t, 6> real) {
  // Nothing is lost here: a double has 53 significant bits and the real only 40.
  const double value = RealToDouble(real);
  char buffer[64];
  if (std::trunc(value) == value && std::fabs(value) < 0x1p53)
    return std::to_string(static_cast<int64_t>(value));
  // For 0.314 the loop tries 0.3 and 0.31, which read back to other reals, and stops at 0.314.
  // Seventeen digits are enough to identify any double, so the loop should find a text before it
  // ends.
  for (int precision = 1; precision <= 17; ++precision) {
    auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision)
            .ptr;
    std::string text(buffer, end);
    StatusOr<double> back = ParseDecimal(text);
    // A shortened text may round up out of range: near the top of the range one digit can give
    // 2e+38, which no real holds. That counts as a miss, and the next precision is tried.
    std::optional<std::array<uint8_t, 6>> again = back.ok() ? DoubleToReal(*back) : std::nullopt;
    if (again && std::equal(again->begin(), again->end(), real.begin())) return text;
  }
  return "";
}

TEST(ArticleColumnsTest, WritesTheShortestTextAsTheDefinitionDoes) {
  // Every exponent, and many of the usual sizes: amounts, prices, counts,
  // with fractions of few binary digits (as 198826.875) and of many.
  std::mt19937_64 random(19991108);
  for (int i = 0; i < 300000; ++i) {
    uint64_t bits = random();
    std::array<uint8_t, 6> real;
    // Odd rounds take any exponent byte from 1 to 255. Even rounds take 109 to 168, which means
    // sizes from 2^-20 to just below 2^40.
    real[0] = i % 2 ? static_cast<uint8_t>(1 + bits % 255)
                    : static_cast<uint8_t>(129 - 20 + static_cast<int>(bits % 60));
    for (int b = 1; b < 6; ++b) real[b] = static_cast<uint8_t>(bits >> (8 * b));
    // Clearing the two lowest bytes leaves 23 fraction bits. As 3 and 2 share no factor, short
    // fractions occur with both choices of exponent.
    if (i % 3 == 0) real[1] = real[2] = 0;  // a short fraction
    std::string text;
    AppendRealText(real, text);
    // The int keeps the exponent byte from being printed as a character.
    ASSERT_EQ(text, ShortestTextByDefinition(real)) << "exponent " << int{real[0]};
  }
}

TEST(ArticleColumnsTest, WritesIntegersDatesAndTexts) {
  ArticleRecord record{};
  const std::pair<const char*, const char*> values[] = {
      {"update_count", "4294967295"}, {"int_26", "-32768"},        {"date_20", "1050102"},
      {"date_30", "20231231"},        {"text_68", "\xC3\xA4\"x,"}, {"char_83", ""}};
  // All values are set before any is read, so a write that spills into another of these fields
  // shows up in the second loop.
  for (auto [name, text] : values) ASSERT_TRUE(SetColumnValue(Column(name), text, record).ok());
  for (auto [name, text] : values) {
    std::string out;
    AppendColumnValue(Column(name), record, out);
    EXPECT_EQ(out, text) << name;
  }
  // The + 1 skips the length byte, so the tab replaces the first character and the length of 4
  // stays as it was.
  record[kText68Offset + 1] = 9;  // a control character comes out as itself
  std::string out;
  AppendColumnValue(Column("text_68"), record, out);
  EXPECT_EQ(out, "\t\"x,");
}

TEST(ArticleColumnsTest, CopiesTheArticleNumberAsItsWorkingForm) {
  ArticleRecord record{};
  ASSERT_TRUE(SetColumnValue(Column("article_number"), "1234", record).ok());
  CopyArticleNumber(record);
  // Read by its offset, since no column covers the copy.
  EXPECT_EQ(At(record, kArticleNumberCopyOffset, 6), (Bytes{0x8B, 0x00, 0x00, 0x00, 0x40, 0x1A}));
}

TEST(ValueTextTest, QuotesValuesForMessages) {
  EXPECT_EQ(QuoteForMessage("abc"), "\"abc\"");
  // As written: UTF-8 as it is, control characters and bytes that are no
  // UTF-8 by their code; 40 characters, however many bytes they take.
  EXPECT_EQ(QuoteForMessage("abc M\xC3\xBCller"), "\"abc M\xC3\xBCller\"");
  // The final C3 would begin a two-byte character but nothing follows it, so it is written by its
  // code like the FF.
  EXPECT_EQ(QuoteForMessage("a\nb\xFF\xC3"), "\"a\\x0Ab\\xFF\\xC3\"");
  std::string umlauts;
  // 41 is the smallest count over the limit. At two bytes each, the 40 characters kept are the 80
  // bytes expected below; a limit counted in bytes would keep only 20.
  for (int i = 0; i < 41; ++i) umlauts += "\xC3\xA4";
  EXPECT_EQ(QuoteForMessage(umlauts), "\"" + umlauts.substr(0, 80) + "...\"");
  EXPECT_EQ(QuoteForMessage(std::string(50, 'x')), "\"" + std::string(40, 'x') + "...\"");
}

}  // namespace
}  // namespace arpk
