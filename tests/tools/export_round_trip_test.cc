// Export and import again over stored records: every record that export
// writes comes back from its CSV row to the same stored bytes (every date
// form, the all-zero stored date, random records of every field), and a
// record that no row stands for is refused with its field named, never
// written changed.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "field_codec/field_codec.h"
#include "tools/artfile/article_columns.h"
#include "tools/artfile/article_rows.h"
#include "tools/artfile/csv.h"

namespace arpk {
namespace {

// The row export writes for `stored`, or the fault it refuses with.
struct Exported {
  // Set when export refuses the record, and `csv` is then empty.
  std::optional<std::string> fault;
  std::string csv;  // header and row
};

Exported Export(const ArticleRecord& stored) {
  Exported e;
  ArticleRecord working;
  RowTexts row;  // as export writes it: the texts the check read back
  // Both `working` and `row` are filled by this check, so the row is used just when it succeeds.
  if (Status exportable = ToExportableRow(stored, working, row); !exportable.ok())
    e.fault = exportable.message();
  if (!e.fault) {
    AppendCsvHeader(e.csv);
    AppendCsvRow(row, e.csv);
  }
  return e;
}

// The stored record that import makes of the one row of `csv`.
ArticleRecord Import(const std::string& csv) {
  // Takes the same path as import: header into a layout, the row into a working record, then the
  // conversion to stored form. The checks here don't stop the function, so a failed one still
  // returns a record, which the caller's comparison then meets.
  StringSource source(csv);
  CsvReader reader(source);
  std::vector<std::string_view> fields;
  EXPECT_EQ(reader.Next(fields), CsvResult::kRecord);
  RowLayout layout;
  EXPECT_TRUE(ReadHeader(fields, layout).empty());
  EXPECT_EQ(reader.Next(fields), CsvResult::kRecord);
  ArticleRecord record{};
  std::vector<InputError> errors = FillRecord(layout, fields, record);
  EXPECT_TRUE(errors.empty()) << errors[0].what << " in " << csv;
  ToStoredRecord(record);
  return record;
}

// A stored record as import makes it from working values set by `set`.
template <typename Set>
ArticleRecord StoredFrom(Set set) {
  // `set` writes working values, in which numbers and dates are 6-byte reals. The article number
  // must be copied before the conversion, because the copy stays a 6-byte real while the number
  // itself becomes an 8-byte double.
  ArticleRecord record{};
  set(record);
  CopyArticleNumber(record);
  ToStoredRecord(record);
  return record;
}

void PutReal(ArticleRecord& record, int offset, double value) {
  std::optional<std::array<uint8_t, 6>> real = DoubleToReal(value);
  // DoubleToReal gives no value for a number the real can't hold. The assertion leaves this
  // function but not its caller, which goes on with the field unset.
  ASSERT_TRUE(real.has_value()) << value;
  std::copy(real->begin(), real->end(), record.begin() + offset);
}

// Takes the record by value, so the caller's keeps its copy of the article number.
ArticleRecord WithoutCopy(ArticleRecord record) {
  std::fill_n(record.begin() + kArticleNumberCopyOffset, 6, 0);
  return record;
}

// Compares all stored bytes, the copy of the article number included. A failed assertion returns
// from here alone, so a caller in a loop has to ask HasFatalFailure to stop.
void ExpectRoundTrip(const ArticleRecord& stored, const std::string& what) {
  Exported e = Export(stored);
  ASSERT_FALSE(e.fault.has_value()) << what << ": " << *e.fault;
  ASSERT_EQ(Import(e.csv), stored) << what << ": " << e.csv;
}

TEST(ExportRoundTripTest, EveryDateFormComesBack) {
  struct Column {
    int offset;
    int from_year;  // 1900 for the column that counts years from 1900
    std::vector<int> years;
  } columns[] = {
      {kDate20Offset, 1900, {1900, 1999, 2024, 9999}},
      {kDate30Offset, 0, {0, 99, 2024, 9999}},
  };
  for (const Column& c : columns) {
    for (int year : c.years) {
      // Months and days run from 0 to 99, beyond any calendar, since the stored form takes every
      // two-digit value and export must not lose one.
      for (int month = 0; month < 100; ++month) {
        for (int day = 0; day < 100; ++day) {
          // 29 February 2024 is 124 * 10000 + 2 * 100 + 29 = 1240229 in the column that counts
          // from 1900, and 20240229 in the other.
          const double number = (year - c.from_year) * 10000.0 + month * 100 + day;
          ArticleRecord stored =
              StoredFrom([&](ArticleRecord& r) { PutReal(r, c.offset, number); });
          // Checks the stored layout directly: day, month, then the year with its low byte first.
          // A round trip alone would not notice an error that both directions share.
          ASSERT_EQ(stored[c.offset], day);
          ASSERT_EQ(stored[c.offset + 1], month);
          ASSERT_EQ(stored[c.offset + 2] | stored[c.offset + 3] << 8, year);
          ExpectRoundTrip(stored, "date at " + std::to_string(c.offset) + " " +
                                      std::to_string(static_cast<int64_t>(number)));
        }
      }
    }
  }
}

TEST(ExportRoundTripTest, AllZeroStoredDateIsWrittenAndReadAsZeroDate) {
  for (int offset : {kDate20Offset, kDate30Offset}) {
    ArticleRecord stored = StoredFrom([](ArticleRecord&) {});
    // For date_20 this differs from a working zero, which is stored with year 1900; here the year
    // is 0.
    std::fill_n(stored.begin() + offset, 6, 0);
    Exported e = Export(stored);
    ASSERT_FALSE(e.fault.has_value()) << *e.fault;
    // In date_20 a plain 0 already means year 1900, so the all-zero date needs a text of its own.
    // In date_30, the seventh field, 0 is enough.
    EXPECT_NE(e.csv.find(offset == kDate20Offset ? "\n0,0,0,0000-00-00," : "\n0,0,0,0,0,0,0,"),
              std::string::npos)
        << e.csv;
    EXPECT_EQ(Import(e.csv), stored) << offset;
  }
}

TEST(ExportRoundTripTest, RandomRecordsComeBack) {
  std::mt19937_64 random(15122024);
  // A whole number from -2^40 to 2^40 - 1, which the 40 significant bits of the 6-byte real hold
  // exactly, or else a real of random bytes.
  auto real = [&](bool whole) {
    uint64_t bits = random();
    if (whole)
      return static_cast<double>(static_cast<int64_t>(bits % (uint64_t{1} << 41)) -
                                 (int64_t{1} << 40));
    std::array<uint8_t, 6> r;
    // From 1 to 255, because an exponent byte of 0 makes the whole real zero, whatever its other
    // bytes hold.
    r[0] = static_cast<uint8_t>(1 + bits % 255);
    for (int b = 1; b < 6; ++b) r[b] = static_cast<uint8_t>(bits >> (8 * b));
    return RealToDouble(r);
  };
  for (int i = 0; i < 20000; ++i) {
    ArticleRecord stored = StoredFrom([&](ArticleRecord& r) {
      for (const ArticleColumn& column : kArticleColumns) {
        switch (column.kind) {
          case ColumnKind::kUpdateCount:
          case ColumnKind::kInteger:
            // Two bytes for an integer and four for the update count; each bit pattern is a valid
            // value.
            for (int b = 0; b < (column.kind == ColumnKind::kInteger ? 2 : 4); ++b)
              r[column.offset + b] = static_cast<uint8_t>(random());
            break;
          case ColumnKind::kNumber: {
            // The article number is kept to the whole range, with a half added at times, because
            // export refuses one too large to store exactly.
            const bool key = column.offset == kArticleNumberOffset;
            double value = real(key || random() % 2 == 0);
            if (key && random() % 4 == 0) value += 0.5;  // a fraction is stored as given
            PutReal(r, column.offset, value);
            break;
          }
          case ColumnKind::kDate: {
            const bool from_1900 = column.offset == kDate20Offset;
            const uint64_t n = random();
            // Years 0 to 8099 after 1900, so 9999 at most, with month and day from 0 to 99. For n
            // % 8100 = 124 the number starts as 1240000, and the line below turns it into 20240000
            // for the column that counts from 0.
            double number = (n % 8100) * 10000.0 + (n >> 16) % 100 * 100 + (n >> 24) % 100;
            if (!from_1900) number += 19000000;
            if (from_1900 && n % 16 == 0) number = -19000000;  // the all-zero stored date
            PutReal(r, column.offset, number);
            break;
          }
          case ColumnKind::kText: {
            // Any length from empty to full, with character codes 1 to 255, so quotes, commas and
            // line ends occur and the CSV quoting is tried too.
            std::string codes(random() % (column.capacity + 1), ' ');
            for (char& ch : codes) ch = static_cast<char>(1 + random() % 255);
            SetCountedText(r, column.offset, column.capacity, codes);
            break;
          }
        }
      }
    });
    ExpectRoundTrip(stored, "record " + std::to_string(i));
    if (HasFatalFailure()) return;
  }
}

TEST(ExportRoundTripTest, RefusesStoredBytesNoRowStandsFor) {
  // date_20 is left at zero and so stored as year 1900 = 0x076C. The case for 1899 = 0x076B
  // therefore needs to change the low byte alone.
  const ArticleRecord good = StoredFrom([](ArticleRecord& r) {
    PutReal(r, kArticleNumberOffset, 1234);
    PutReal(r, kDate30Offset, 20240229);
    SetCountedText(r, kText68Offset, 6, "AB");
  });
  // Writes into the stored form, where numbers are doubles, and so gets past the limits of
  // PutReal. memcpy is used because the offsets need not be aligned for a double.
  auto put_double = [](ArticleRecord& r, int offset, double value) {
    std::memcpy(r.data() + offset, &value, sizeof value);
  };
  struct Case {
    const char* name;
    std::function<void(ArticleRecord&)> spoil;
    // A part of the message, with at least the name of the field at fault.
    const char* fault;
  } cases[] = {
      {"day 150", [](ArticleRecord& r) { r[kDate30Offset] = 150; }, "date_30"},
      {"year 10000",
       [](ArticleRecord& r) {
         // 10000 = 0x2710 is stored as 0x10, 0x27; it is the first year with more than four
         // digits.
         r[kDate30Offset + 2] = 10000 & 0xFF;
         r[kDate30Offset + 3] = 10000 >> 8;
       },
       "date_30"},
      {"year 1899 counted from 1900", [](ArticleRecord& r) { r[kDate20Offset + 2] = 1899 & 0xFF; },
       "date_20"},
      {"date bytes 4 and 5 of no date number", [](ArticleRecord& r) { r[kDate30Offset + 5] ^= 1; },
       "date_30"},
      {"a double finer than the working form",
       [&](ArticleRecord& r) { put_double(r, kNumber12Offset, 1.0 / 3); }, "num_12"},
      {"a double beyond the working form",
       [&](ArticleRecord& r) { put_double(r, kNumber44Offset, 1e300); },
       "num_44 holds 1.0000000000000001e+300, too large"},
      {"an article number beyond the exact ones",
       [&](ArticleRecord& r) { put_double(r, kArticleNumberOffset, 0x1p41); },
       "article_number would not import again: article number too large to store exactly"},
      {"a text longer than its field", [](ArticleRecord& r) { r[kText68Offset] = 7; }, "text_68"},
      {"bytes after the text", [](ArticleRecord& r) { r[kText68Offset + 6] = 'Z'; }, "text_68"},
  };
  // If the record were refused before it is spoilt, the refusals below would prove nothing.
  ExpectRoundTrip(good, "the unspoilt record");
  for (const Case& c : cases) {
    ArticleRecord spoilt = good;
    c.spoil(spoilt);
    Exported e = Export(spoilt);
    ASSERT_TRUE(e.fault.has_value()) << c.name << ": " << e.csv;
    EXPECT_NE(e.fault->find(c.fault), std::string::npos) << c.name << ": " << *e.fault;
  }

  // Any one byte changed: refused, or written as what it has become; a
  // stale copy of the article number is made anew.
  std::mt19937 random(89);
  for (int i = 0; i < 20000; ++i) {
    ArticleRecord spoilt = good;
    const int offset = static_cast<int>(random() % kArticleRecordLength);
    // The new byte may equal the old one, and the record must then come back unchanged.
    spoilt[offset] = static_cast<uint8_t>(random());
    Exported e = Export(spoilt);
    const bool in_copy =
        offset >= kArticleNumberCopyOffset && offset < kArticleNumberCopyOffset + 6;
    if (in_copy) {
      ASSERT_FALSE(e.fault.has_value()) << *e.fault;
      // Export takes no notice of the copy, and import makes it from the article number, so the
      // result is the record before the change.
      ASSERT_EQ(Import(e.csv), good);
    } else if (!e.fault) {
      // When the changed byte lies in the article number, import makes a copy to match it while
      // `spoilt` still has the copy of 1234, so both copies are left out of the comparison.
      ASSERT_EQ(WithoutCopy(Import(e.csv)), WithoutCopy(spoilt)) << e.csv;
    }
  }
}

}  // namespace
}  // namespace arpk
