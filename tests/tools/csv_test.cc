// Reading CSV text: records, quoting, line ends, and the faults named by
// line and field; each case read both in one block and one byte at a time,
// so that records split across reads are covered too.
#include "tools/artfile/csv.h"

#include <gtest/gtest.h>

namespace arpk {
namespace {

// Hands out the text one byte per read.
class TrickleSource : public ByteSource {
 public:
  // Keeps a view, so the text must outlive the source.
  explicit TrickleSource(std::string_view text) : text_(text) {}
  std::optional<size_t> Read(char* buffer, size_t capacity) override {
    // 0 tells the reader that the input has ended; a failed read is std::nullopt instead, as in
    // the Failing source below.
    if (text_.empty() || capacity == 0) return 0;
    buffer[0] = text_[0];
    text_.remove_prefix(1);
    return 1;
  }

 private:
  std::string_view text_;
};

// What reading to the end gave: the records, the line each one starts on, and how it stopped. The
// error has meaning when `end` is not kEnd.
struct Read {
  std::vector<std::vector<std::string>> records;
  std::vector<int> lines;
  CsvResult end = CsvResult::kEnd;
  InputError error;
};

// Calls Next until it answers something other than kRecord. Records read before a fault are kept,
// so that a test can count them.
Read ReadAll(ByteSource& source, size_t max_record = CsvReader::kDefaultMaxRecordBytes) {
  CsvReader reader(source, max_record);
  Read out;
  std::vector<std::string_view> fields;
  for (;;) {
    CsvResult r = reader.Next(fields);
    if (r != CsvResult::kRecord) {
      out.end = r;
      out.error = reader.error();
      return out;
    }
    // The fields are views that the next call of Next replaces, so they are copied into strings
    // here.
    out.records.emplace_back(fields.begin(), fields.end());
    out.lines.push_back(reader.record_line());
  }
}

// All of `input`, read in one block or one byte at a time.
Read ReadAll(const std::string& input, bool trickle) {
  // Both sources are made but one is read. Each looks into `input`, which lives until the call
  // returns.
  StringSource block(input);
  TrickleSource bytes(input);
  // The cast gives both branches the type ByteSource&, without which the two unrelated classes
  // would have no common type.
  return ReadAll(trickle ? static_cast<ByteSource&>(bytes) : block);
}

using Records = std::vector<std::vector<std::string>>;

struct GoodCase {
  const char* name;
  std::string input;
  Records records;
  std::vector<int> lines;
};

TEST(CsvReaderTest, ReadsRecords) {
  const GoodCase cases[] = {
      {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"final cr alone", "a,b\r", {{"a", "b"}}, {1}},
      {"empty fields", ",,\n", {{"", "", ""}}, {1}},
      {"trailing comma", "a,\n", {{"a", ""}}, {1}},
      {"quoted comma", "\"a,b\",c\n", {{"a,b", "c"}}, {1}},
      {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{"say \"hi\"", "\""}}, {1}},
      {"empty quoted", "\"\",x\n", {{"", "x"}}, {1}},
      {"quoted line ends", "\"a\nb\",\"c\r\nd\"\nx,y\n", {{"a\nb", "c\r\nd"}, {"x", "y"}}, {1, 4}},
      {"empty lines skipped", "a\n\n\r\nb\n\n", {{"a"}, {"b"}}, {1, 4}},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a,b\n",
       {{"a", "b"}},
       {1}},
      {"blanks kept", " a , b \n", {{" a ", " b "}}, {1}},
      {"utf-8 bytes", "\xC3\xA4,\xE2\x94\x80\n", {{"\xC3\xA4", "\xE2\x94\x80"}}, {1}},
      {"nothing", "", {}, {}},
  };
  for (const GoodCase& c : cases) {
    // With one byte a read, pairs such as CR LF, a doubled quote or the three bytes of the byte
    // order mark are split between reads, and the reader has to carry its state across.
    for (bool trickle : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (trickle ? " (one byte a read)" : ""));
      Read r = ReadAll(c.input, trickle);
      EXPECT_EQ(r.end, CsvResult::kEnd) << r.error.what;
      EXPECT_EQ(r.records, c.records);
      EXPECT_EQ(r.lines, c.lines);
    }
  }
}

struct BadCase {
  const char* name;
  std::string input;
  int line;
  // The number of the field, counted from 1, not of the character.
  int column;
  const char* what;  // a part of the message
  // How many records were delivered before the fault; the faulty one is not among them.
  size_t records_before;
};

TEST(CsvReaderTest, NamesLineAndFieldOfAFault) {
  const BadCase cases[] = {
      {"quote inside a field", "x,y\n1,2\"3\n", 2, 2, "quote inside a field", 1},
      {"text after closing quote", "\"a\"b,c\n", 1, 1, "after the closing quote", 0},
      {"quote not closed", "a\n\"abc\n\nmore\n", 2, 1, "not closed", 1},
      {"quote not closed in a later field", "a,b,\"c", 1, 3, "not closed", 0},
      {"carriage return alone", "a,b\rc\n", 1, 2, "carriage return", 0},
      {"fault after a quoted line end", "\"a\nb\",c\"\n", 2, 2, "quote inside a field", 0},
  };
  for (const BadCase& c : cases) {
    for (bool trickle : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (trickle ? " (one byte a read)" : ""));
      Read r = ReadAll(c.input, trickle);
      EXPECT_EQ(r.end, CsvResult::kError);
      EXPECT_EQ(r.error.line, c.line);
      EXPECT_EQ(r.error.column, c.column);
      EXPECT_NE(r.error.what.find(c.what), std::string::npos) << r.error.what;
      EXPECT_EQ(r.records.size(), c.records_before);
    }
  }
}

TEST(CsvReaderTest, RefusesARecordLongerThanTheLimit) {
  // The first record fits the limit of 16 bytes. Without a limit, an open quote would draw the
  // rest of the input into one record.
  std::string input = "a\n\"" + std::string(100, 'x');  // a quote never closed
  StringSource source(input);
  Read r = ReadAll(source, 16);
  EXPECT_EQ(r.end, CsvResult::kError);
  EXPECT_EQ(r.error.line, 2);
  EXPECT_NE(r.error.what.find("longer than 16 bytes"), std::string::npos) << r.error.what;
}

TEST(CsvReaderTest, ReadsRecordsLongerThanOneBlock) {
  // 3 MiB in one field, with the limit raised to 8 MiB so that it doesn't interfere. The short
  // record after it shows that the reader finds its place again.
  std::string big(3 << 20, 'x');
  std::string input = "a,b\n\"" + big + "\",1\n2,3\n";
  StringSource source(input);
  Read r = ReadAll(source, 8 << 20);
  ASSERT_EQ(r.end, CsvResult::kEnd) << r.error.what;
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.records[1][0].size(), big.size());
  EXPECT_EQ(r.records[2], (std::vector<std::string>{"2", "3"}));
}

TEST(CsvReaderTest, ReportsAFailingSource) {
  class Failing : public ByteSource {
   public:
    std::optional<size_t> Read(char*, size_t) override { return std::nullopt; }
  } source;
  CsvReader reader(source);
  std::vector<std::string_view> fields;
  EXPECT_EQ(reader.Next(fields), CsvResult::kReadError);
  // A second call must give the failure again, not pass for the end of the input.
  EXPECT_EQ(reader.Next(fields), CsvResult::kReadError);
}

TEST(CsvWriterTest, QuotesWhatNeedsItAndReadsBack) {
  const std::vector<std::string> fields = {"plain", "a,b", "say \"hi\"", "two\nlines",
                                           "cr\r",  "",    " blank "};
  std::string line;
  for (const std::string& f : fields) {
    // Comparing addresses tells the first field from the others even when `line` is still empty,
    // as it would be after an empty first field.
    if (!line.empty() || &f != &fields[0]) line += ',';
    AppendCsvField(line, f);
  }
  // A field that needs no quotes gets none; the one with a comma does.
  EXPECT_EQ(line.substr(0, 12), "plain,\"a,b\",");
  // The line has no line end, so the record closes with the input.
  StringSource source(line);
  Read r = ReadAll(source);
  ASSERT_EQ(r.records.size(), 1u) << r.error.what;
  EXPECT_EQ(r.records[0], fields);
}

TEST(CsvErrorTest, DescribesLineColumnAndName) {
  EXPECT_EQ(Describe({7, 3, "not a number: \"x\"", "num_12"}),
            "line 7, column 3 (num_12): not a number: \"x\"");
  // Column 0 and an empty name are left out of the text.
  EXPECT_EQ(Describe({5, 0, "20 fields where the header has 21", ""}),
            "line 5: 20 fields where the header has 21");
}

}  // namespace
}  // namespace arpk
