// Header and data rows: which header rows are refused and why, a row made
// into a record and its stored form, and the rows written back (CSV, JSON,
// hex) for a record.
#include "tools/artfile/article_rows.h"

#include <gtest/gtest.h>

#include "tools/artfile/article_columns.h"

namespace arpk {
namespace {

// Cuts at each comma and knows nothing of quoting, so a quote or backslash reaches the field as it
// stands. An empty line gives one empty field and "a,,b" gives three. The fields are views into
// the line, which must outlive them.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

RowLayout Layout(std::string_view header) {
  RowLayout layout;
  // errors[0] in the message below is evaluated just when the expectation fails, so an empty list
  // is not indexed.
  std::vector<InputError> errors = ReadHeader(Split(header), layout);
  EXPECT_TRUE(errors.empty()) << errors[0].what;
  return layout;
}

std::string FullHeader() {
  std::string header;
  AppendCsvHeader(header);
  // AppendCsvHeader ends its line, and Split would leave that line end on the last column name.
  header.pop_back();
  return header;
}

TEST(ArticleRowsTest, RefusesBadHeaders) {
  struct Case {
    const char* header;
    // Counted from 1; 0 stands for a fault of the header as a whole, such as a missing
    // article_number.
    int column;
    const char* what;
  } cases[] = {
      {"article_number,colour", 2, "unknown column \"colour\""},
      {"pack,article_number,pack", 3, "duplicate column \"pack\" (also column 1)"},
      {"pack,mark", 0, "no article_number column"},
      {"article_number,,pack", 2, "empty column name"},
      {"article_number,article_number_copy", 2, "derived from article_number"},
      {"article_number,text_1", 2, "unknown column \"text_1\" (did you mean text_68?)"},
      {"Article_Number", 1, "unknown column \"Article_Number\" (did you mean article_number?)"},
      {"article_number;pack", 1,
       "the file seems to be separated by \";\", and artfile reads commas"},
      {"article_number\tpack", 1,
       "the file seems to be separated by tabs, and artfile reads commas"},
  };
  for (const Case& c : cases) {
    RowLayout layout;
    // A header separated by semicolons or tabs holds no comma, so Split passes it on as one field
    // and the fault falls on column 1.
    std::vector<InputError> errors = ReadHeader(Split(c.header), layout);
    ASSERT_FALSE(errors.empty()) << c.header;
    EXPECT_EQ(errors[0].column, c.column) << c.header;
    EXPECT_NE(errors[0].what.find(c.what), std::string::npos) << errors[0].what;
  }
  // Every fault of the header at once, and no suggestion far from the word.
  RowLayout layout;
  // The faults come in column order, 1, 3 and 4, and the one about the whole header comes last.
  std::vector<InputError> errors = ReadHeader(Split("colour,pack,weight,pack"), layout);
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0].what, "unknown column \"colour\"");
  EXPECT_EQ(errors[1].column, 3);
  EXPECT_EQ(errors[2].column, 4);
  EXPECT_EQ(errors[3].what, "the header has no article_number column");
}

TEST(ArticleRowsTest, TakesColumnsInAnyOrder) {
  // The blanks around the names are not part of them, and the values below follow the header's
  // order, not that of the record.
  RowLayout layout = Layout(" mark , article_number");
  ArticleRecord record;
  ASSERT_TRUE(FillRecord(layout, Split("J,7"), record).empty());
  // A text is stored as a count byte followed by its characters.
  EXPECT_EQ(record[kMarkFlagOffset], 1);
  EXPECT_EQ(record[kMarkFlagOffset + 1], 'J');
  // The exponent comes first in the 6-byte real, with 129 added: 2 + 129 = 131 = 0x83.
  EXPECT_EQ(record[kArticleNumberOffset], 0x83);  // 7 = 1.75 * 2^2
}

TEST(ArticleRowsTest, NamesTheFieldOfABadValue) {
  RowLayout layout = Layout("article_number,num_12,text_68");
  ArticleRecord record;
  std::vector<InputError> errors = FillRecord(layout, Split("1,x,A"), record);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].column, 2);
  EXPECT_EQ(errors[0].column_name, "num_12");
  // Every bad field of the row, not only the first.
  errors = FillRecord(layout, Split("1,x,ABCDEFG"), record);
  // The text has seven characters where text_68 holds six.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].column_name, "num_12");
  EXPECT_EQ(errors[1].column_name, "text_68");
  // A wrong number of fields is reported alone and for the whole row, with column 0, since no
  // value can be matched to a column for certain.
  errors = FillRecord(layout, Split("1,2"), record);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].column, 0);
  EXPECT_EQ(errors[0].what, "2 fields where the header has 3");
}

TEST(ArticleRowsTest, ArticleNumberAloneGivesAClearedRecord) {
  ArticleRecord record;
  // FillRecord must clear the columns that the header doesn't name, or bytes of one row would leak
  // into the next.
  record.fill(0xEE);  // what a previous row left
  ASSERT_TRUE(FillRecord(Layout("article_number"), Split("0"), record).empty());
  EXPECT_EQ(record, ArticleRecord{});
  RecordToStoredForm(record);
  ArticleRecord expected{};
  // The date at offset 20 counts its years from 1900, so a zero there becomes year 1900 = 0x076C,
  // low byte first. The date at offset 30 counts from 0 and stays all zero.
  expected[22] = 0x6C;  // year 1900 of the zero style-S date
  expected[23] = 0x07;
  EXPECT_EQ(record, expected);
}

TEST(ArticleRowsTest, StoresArticle1234AsTheProgramDoes) {
  ArticleRecord record;
  ASSERT_TRUE(FillRecord(Layout("article_number,pack"), Split("1234,J"), record).empty());
  RecordToStoredForm(record);
  // The stored article number is an 8-byte double, low byte first: 1234 = 1.205078125 * 2^10, with
  // exponent 1023 + 10 = 0x409.
  const std::vector<uint8_t> number(record.begin() + 4, record.begin() + 12);
  // The copy keeps the 6-byte real form, whose exponent byte is 129 + 10 = 0x8B.
  const std::vector<uint8_t> copy(record.begin() + 89, record.begin() + 95);
  EXPECT_EQ(number, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x93, 0x40}));
  EXPECT_EQ(copy, (std::vector<uint8_t>{0x8B, 0x00, 0x00, 0x00, 0x40, 0x1A}));
  EXPECT_EQ(record[85], 0x01);
  EXPECT_EQ(record[86], 0x4A);
}

TEST(ArticleRowsTest, WrittenRowReadsBackToTheSameRecord) {
  const std::string header = FullHeader();
  // The two dates are the same day: 1230822 counts the year from 1900 (123 = 2023 - 1900), and
  // 20230822 has it in full.
  const std::string row =
      "3,1234567,208.23,1230822,129,57,20230822,367,67.59,25,0.958,HOSE,2472,B,J,J,43,X,-43,-8.3,"
      "Z";
  ArticleRecord record;
  ASSERT_TRUE(FillRecord(Layout(header), Split(row), record).empty());
  std::string out;
  AppendCsvRow(record, out);
  EXPECT_EQ(out, row + "\n");

  // Texts that need quoting survive the trip.
  SetCountedText(record, kText68Offset, 6, "a,\"b\"");
  out.clear();
  AppendCsvHeader(out);
  AppendCsvRow(record, out);
  StringSource source(out);
  CsvReader reader(source);
  std::vector<std::string_view> fields;
  ASSERT_EQ(reader.Next(fields), CsvResult::kRecord);
  RowLayout layout;
  ASSERT_TRUE(ReadHeader(fields, layout).empty());
  // This call fills the same vector again, so the header has to be taken into the layout first.
  ASSERT_EQ(reader.Next(fields), CsvResult::kRecord);
  ArticleRecord back;
  ASSERT_TRUE(FillRecord(layout, fields, back).empty());
  EXPECT_EQ(back, record);
}

TEST(ArticleRowsTest, WritesJsonObjects) {
  ArticleRecord record;
  // The text value is the three characters quote, q and backslash, less the comma that ends it,
  // and both marks need escaping in JSON. int_26 comes last here but is written at its place in
  // the record.
  ASSERT_TRUE(FillRecord(Layout("article_number,num_12,text_68,pack,int_26"),
                         Split("-5,0.5,\"q\\,J,-2"), record)
                  .empty());
  std::string out;
  AppendJsonObject(record, out);
  EXPECT_EQ(out,
            "{\"update_count\":0,\"article_number\":-5,\"num_12\":0.5,\"date_20\":0,"
            "\"int_26\":-2,\"int_28\":0,\"date_30\":0,\"num_36\":0,\"num_44\":0,\"num_52\":0,"
            "\"num_60\":0,\"text_68\":\"\\\"q\\\\\",\"num_75\":0,\"char_83\":\"\",\"pack\":\"J\","
            "\"mark\":\"\",\"int_95\":0,\"char_97\":\"\",\"int_99\":0,\"num_101\":0,"
            "\"char_109\":\"\"}");
  SetCountedText(record, kText68Offset, 6, "\n\x01");
  out.clear();
  AppendJsonObject(record, out);
  EXPECT_NE(out.find("\"text_68\":\"\\u000a\\u0001\""), std::string::npos) << out;
}

TEST(ArticleRowsTest, DumpsBytesAsHexdumpDoes) {
  // A full line, then a short one padded so that its characters line up.
  std::vector<uint8_t> bytes(16);
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(0x41 + i);
  // 0x00, 0x7F and the 0xFF below have no printable character and show as dots, while the blank
  // 0x20 shows as itself.
  bytes[3] = 0x00;
  bytes[7] = 0x7F;
  bytes.insert(bytes.end(), {0x4A, 0xFF, 0x20});
  std::string out;
  AppendHexDump(bytes, out);
  EXPECT_EQ(out,
            "00000000  41 42 43 00 45 46 47 7f  49 4a 4b 4c 4d 4e 4f 50  |ABC.EFG.IJKLMNOP|\n"
            "00000010  4a ff 20                                          |J. |\n");
}

}  // namespace
}  // namespace arpk
