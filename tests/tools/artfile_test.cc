// artfile from its command line to the record store and back: the sample
// file round-trips to the same stored bytes, bad input leaves a file as it
// was and names line and column, and the figures, dumps and exit codes are
// what people and scripts rely on. Most runs go through RunArtfile in this
// process; a few run the built binary, for standard input, the default file
// under the current directory and the exit codes as a shell sees them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#include "tools/artfile_run.h"

namespace arpk {
namespace {

namespace fs = std::filesystem;
using Result = testing::ArtfileResult;
using testing::ReadFileBytes;

// Binary mode keeps line ends and bytes as given. The stream is a temporary, so the file is
// flushed and closed before the function returns and a command started next reads all of it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the built binary in `cwd` through the shell; standard input from
// `input`.
Result Binary(const std::string& cwd, const std::string& args, const std::string& input = "") {
  // Written for empty input too, since the shell's "<.stdin" needs the file to be there. The three
  // dot files stay in `cwd` after the run, so a test that uses this cannot also expect an empty
  // folder.
  WriteFile(cwd + "/.stdin", input);
  // The paths are quoted against spaces. `args` is not, so the shell splits it into words and
  // "--file none.xtr dump" arrives as three arguments.
  std::string command = "cd '" + cwd + "' && '" + ARPK_BUILD_DIR + "/artfile' " + args +
                        " <.stdin >.stdout 2>.stderr";
  int status = std::system(command.c_str());
  Result r;
  // std::system gives a wait status, not the exit code: an exit with 2 has to be unpacked by
  // WEXITSTATUS. A run ended by a signal becomes -1, which no test expects, so a crash cannot pass
  // for an ordinary failure.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFileBytes(cwd + "/.stdout");
  r.err = ReadFileBytes(cwd + "/.stderr");
  return r;
}

// Splits at newlines and drops them. A newline at the very end adds no empty line, so "a\nb\n"
// gives 2 lines, while a blank line in the middle stays as an empty string; FirstDumpedRecord
// needs that to find the end of a record.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// How many records a dump shows.
size_t DumpedRecords(const std::string& dump) {
  size_t n = 0;
  // The comparison adds 0 or 1. The byte lines of a dump start with their offset, so a heading
  // line is what counts.
  for (const std::string& line : Lines(dump)) n += line.starts_with("record ");
  return n;
}

// The bytes of the first record of a dump, from its hex columns.
std::vector<int> FirstDumpedRecord(const std::string& dump) {
  // Stops at the blank line that parts two records, or at the end of the text when the dump holds
  // one record.
  std::vector<int> bytes;
  for (const std::string& line : Lines(dump)) {
    if (line.empty()) break;
    if (line.starts_with("record ")) continue;
    // A byte line is 8 digits of offset, two spaces, the hex pairs, then the characters between
    // bars. Taking the text from position 10 up to the first bar leaves the pairs alone; without
    // the cut, characters of the right-hand column would be parsed as numbers. The wider gap after
    // the eighth pair does no harm, as >> skips any run of spaces.
    std::istringstream in(line.substr(10, line.find('|') - 10));
    for (std::string pair; in >> pair;) bytes.push_back(std::stoi(pair, nullptr, 16));
  }
  return bytes;
}

// `offset` counts from 0, and offset + n must not pass the end of `bytes`, as nothing is checked
// here. The caller asserts the record's 111 bytes first.
std::vector<int> Slice(const std::vector<int>& bytes, int offset, int n) {
  return std::vector<int>(bytes.begin() + offset, bytes.begin() + offset + n);
}

const std::string kSample = std::string(ARPK_SOURCE_DIR) + "/examples/articles.csv";

// GoogleTest makes a new fixture object for each test, so each starts with an empty folder and may
// reuse names such as a.xtr.
class ArtfileTest : public ::testing::Test {
 protected:
  // Runs artfile on `name` (a file in the test's folder).
  Result On(const std::string& name, std::vector<std::string> args, const std::string& input = "") {
    // --file belongs to artfile itself and not to one command, so it goes in front of the
    // command's name. `args` is a copy, which leaves the caller's list as it was.
    args.insert(args.begin(), {"--file", dir_.Sub(name)});
    return testing::RunArtfileIn(dir_.path(), args, input);
  }

  testing::TempDir dir_;
};

TEST_F(ArtfileTest, SampleRoundTripsToTheSameStoredBytes) {
  Result imported = On("a.xtr", {"import", kSample});
  ASSERT_EQ(imported.code, 0) << imported.err;
  EXPECT_NE(imported.out.find("imported 50 records"), std::string::npos) << imported.out;
  Result dump_a = On("a.xtr", {"dump"});
  ASSERT_EQ(dump_a.code, 0) << dump_a.err;
  // Guards the comparison below: two empty dumps would be equal as well.
  ASSERT_EQ(DumpedRecords(dump_a.out), 50u);

  Result csv = On("a.xtr", {"export"});
  ASSERT_EQ(csv.code, 0) << csv.err;
  std::vector<std::string> rows = Lines(csv.out);
  // The header and one row for each of the 50 records.
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows[0], Lines(ReadFileBytes(kSample))[0]);  // the same columns, in order
  // The first column is update_count, so the article number, here -123, starts after "0,".
  // Negative numbers sort before 0.
  EXPECT_EQ(rows[1].substr(0, 5), "0,-12");              // key order: the lowest number first

  WriteFile(dir_.Sub("export.csv"), csv.out);
  ASSERT_EQ(On("b.xtr", {"import", dir_.Sub("export.csv")}).code, 0);
  // The records are compared through their dumps, which show each stored byte but not the file's
  // name. Exporting b.xtr as well shows that a second trip changes nothing more.
  EXPECT_EQ(On("b.xtr", {"dump"}).out, dump_a.out);
  EXPECT_EQ(On("b.xtr", {"export"}).out, csv.out);

  Result json = On("a.xtr", {"export", "--format", "json"});
  ASSERT_EQ(json.code, 0) << json.err;
  std::vector<std::string> objects = Lines(json.out);
  // 50 objects on lines of their own, plus the two brackets.
  ASSERT_EQ(objects.size(), 52u);
  EXPECT_EQ(objects.front(), "[");
  EXPECT_EQ(objects.back(), "]");
  // rfind with position 0 can match at the start alone, so this tests how the line begins.
  EXPECT_EQ(objects[1].rfind("{\"update_count\":0,\"article_number\":-123,", 0), 0u) << objects[1];
}

TEST_F(ArtfileTest, ExportsSampleValuesAsWritten) {
  ASSERT_EQ(On("a.xtr", {"import", kSample}).code, 0);
  // In both searches below the newline at each end ties the text to one whole row; a value that
  // gained or lost a digit at either edge would not match.
  const std::string csv = On("a.xtr", {"export"}).out;
  // The sample's fractions and dates come back as they were written.
  EXPECT_NE(csv.find("\n0,48031,103.77,1230901,24,92,20230901,696,52.64,50,0.314,RIVET,9593,C,"
                     "J,J,8,X,-8,8.5,Z\n"),
            std::string::npos)
      << csv;
  // A row with little in it: numbers that are zero come out as 0, and text fields without content
  // come out as nothing between the commas.
  EXPECT_NE(csv.find("\n0,6599,0,0,0,0,0,0,0,0,0,,0,,J,J,0,,0,0,\n"), std::string::npos);
}

TEST_F(ArtfileTest, StatShowsTheFigures) {
  ASSERT_EQ(On("a.xtr", {"import", kSample}).code, 0);
  Result stat = On("a.xtr", {"stat"});
  ASSERT_EQ(stat.code, 0) << stat.err;
  // Asked of the file system and not written down as a number, so the test does not depend on how
  // many pages the store uses for 50 records.
  const std::string size = std::to_string(fs::file_size(dir_.Sub("a.xtr")));
  // The key's position counts from 1, so position 5 is offset 4 of the record. The table counts
  // all records: 4+5+3+25+3+3+3+3+1 = 50. The pack list counts the walk: 50 less the 2 negative
  // numbers is 48, and 25 less the same 2 is 23. Small j is a value of its own and is not counted
  // as J.
  EXPECT_EQ(stat.out, "file: " + dir_.Sub("a.xtr") +
                          "\n"
                          "records: 50\n"
                          "record length: 111\n"
                          "page size: 1024\n"
                          "keys: 1\n"
                          "key: position 5, length 8, flags 0100h, extended type 2\n"
                          "file size: " +
                          size +
                          " bytes\n"
                          // The sample's two negative article numbers lie before the
                          // walk's start; both of them are flagged J and J.
                          "pack list: 23 records (PACK and MARK both J, of 48 records from "
                          "article number 0)\n"
                          "PACK \"\", MARK \"\": 4 records\n"
                          "PACK \"\", MARK \"J\": 5 records\n"
                          "PACK \"J\", MARK \"\": 3 records\n"
                          "PACK \"J\", MARK \"J\": 25 records\n"
                          "PACK \"J\", MARK \"N\": 3 records\n"
                          "PACK \"J\", MARK \"j\": 3 records\n"
                          "PACK \"N\", MARK \"J\": 3 records\n"
                          "PACK \"j\", MARK \"J\": 3 records\n"
                          "PACK \"j\", MARK \"j\": 1 record\n");

  // A file without records is still a valid one, and stat must show a zero for it instead of
  // failing.
  ASSERT_EQ(On("empty.xtr", {"create"}).code, 0);
  EXPECT_NE(On("empty.xtr", {"stat"}).out.find("records: 0\n"), std::string::npos);
}

TEST_F(ArtfileTest, DumpShowsTheStoredBytes) {
  // The rows are given with 1234 first, while the dump lists them by key, so article 0 becomes
  // record 1.
  ASSERT_EQ(On("a.xtr", {"import", "-"}, "article_number,pack\n1234,J\n0,\n").code, 0);
  const std::string zeros =
      "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n";
  // Bytes stand lowest first: 1234 as a double is 4093480000000000h, seen from offset 4 as five
  // zeros, then 48 93 40. The bytes 6c 07 at offsets 22 and 23 lie inside date_20, which takes six
  // bytes from offset 20, so a date left out is not all zeros. A record has 111 bytes, six lines
  // of 16 and one of 15, and the last line is padded to keep its right-hand column in place.
  EXPECT_EQ(On("a.xtr", {"dump"}).out,
            // Article 0, nothing else: the zero date_20 of the working form.
            "record 1, article number 0\n"
            "00000000  " +
                zeros +
                "00000010  00 00 00 00 00 00 6c 07  00 00 00 00 00 00 00 00  |......l.........|\n"
                "00000020  " +
                zeros + "00000030  " + zeros + "00000040  " + zeros + "00000050  " + zeros +
                "00000060  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00     |...............|\n"
                "\n"
                // 1234 as a double at 4 and as a 6-byte real at 89; PACK "J" at 85.
                "record 2, article number 1234\n"
                "00000000  00 00 00 00 00 00 00 00  00 48 93 40 00 00 00 00  |.........H.@....|\n"
                "00000010  00 00 00 00 00 00 6c 07  00 00 00 00 00 00 00 00  |......l.........|\n"
                "00000020  " +
                zeros + "00000030  " + zeros + "00000040  " + zeros +
                "00000050  00 00 00 00 00 01 4a 00  00 8b 00 00 00 40 1a 00  |......J......@..|\n"
                "00000060  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00     |...............|\n");
}

TEST_F(ArtfileTest, StatForScripts) {
  // Article -3 has both flags but lies before the walk's start at 0. It therefore counts among the
  // 2 records of the J and J pair, while the pack list has 1 and the walk 3. The fourth row's flag
  // is a letter outside ASCII, given in UTF-8, and must come back as the same two bytes.
  ASSERT_EQ(
      On("a.xtr", {"import", "-"}, "article_number,pack,mark\n1,,\n2,J,J\n-3,J,J\n4,\xC3\xA4,J\n")
          .code,
      0);
  Result stat = On("a.xtr", {"stat", "--format", "json"});
  ASSERT_EQ(stat.code, 0) << stat.err;
  // The same figures as the text form, with the flags in decimal: 0100h is 256. Pairs that no
  // record has are left out of the list.
  EXPECT_EQ(stat.out, "{\"file\":\"" + dir_.Sub("a.xtr") +
                          "\",\"records\":4,\"record_length\":111,\"page_size\":1024,"
                          "\"keys\":1,\"key\":{\"position\":5,\"length\":8,\"flags\":256,"
                          "\"extended_type\":2},\"file_size\":" +
                          std::to_string(fs::file_size(dir_.Sub("a.xtr"))) +
                          ",\"pack_list\":1,\"walked\":3,\"flags\":["
                          "{\"pack\":\"\",\"mark\":\"\",\"records\":1},"
                          "{\"pack\":\"J\",\"mark\":\"J\",\"records\":2},"
                          "{\"pack\":\"\xC3\xA4\",\"mark\":\"J\",\"records\":1}]}\n");
}

TEST_F(ArtfileTest, ImportSpeaksOfWhatItStoredAsGiven) {
  // Neither value stops the import: each gets a warning and the exit code stays 0. A date written
  // as plain digits is taken even with month 13 and day 99, whereas the form with dashes is
  // checked against the calendar and refused, as the case "no such day" shows.
  Result one = On("a.xtr", {"import", "-"}, "article_number,date_30\n12.5,20241399\n");
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.out, "imported 1 record into " + dir_.Sub("a.xtr") + "\n");
  EXPECT_EQ(one.err,
            "artfile: standard input: line 2, column 1 (article_number): warning: article number "
            "\"12.5\" is not whole; stored as given, the pack list shows it as 13\n"
            "artfile: standard input: line 2, column 2 (date_30): warning: date_30 \"20241399\" "
            "is no calendar day; stored as given\n");

  // Warnings stop at twenty, and the rest are counted.
  std::string many = "article_number\n";
  for (int i = 0; i < 25; ++i) many += std::to_string(100 + i) + ".5\n";
  Result more = On("b.xtr", {"import", "-"}, many);
  ASSERT_EQ(more.code, 0) << more.err;
  std::vector<std::string> lines = Lines(more.err);
  ASSERT_EQ(lines.size(), 21u) << more.err;
  EXPECT_NE(lines[19].find("line 21, column 1"), std::string::npos) << lines[19];
  EXPECT_EQ(lines[20], "artfile: standard input: 5 more warnings");
}

TEST_F(ArtfileTest, ZeroStoredDateExportsAndImportsAgain) {
  // Here date_20 is given as zeros with dashes, which stores six zero bytes, unlike a date_20 that
  // is left out.
  ASSERT_EQ(On("a.xtr", {"import", "-"}, "article_number,date_20,date_30\n1,0000-00-00,0\n").code,
            0);
  std::vector<int> stored = FirstDumpedRecord(On("a.xtr", {"dump"}).out);
  ASSERT_EQ(stored.size(), 111u);
  EXPECT_EQ(Slice(stored, 20, 6), std::vector<int>(6, 0));
  EXPECT_EQ(Slice(stored, 30, 6), std::vector<int>(6, 0));
  Result csv = On("a.xtr", {"export"});
  ASSERT_EQ(csv.code, 0) << csv.err;
  // The fourth column is date_20. It is written with dashes so that it stays apart from the plain
  // 0 which that column shows for article 6599 of the sample; with one form for both, the second
  // import could not give the same bytes.
  EXPECT_EQ(Lines(csv.out).at(1).substr(0, 21), "0,1,0,0000-00-00,0,0,") << csv.out;
  WriteFile(dir_.Sub("again.csv"), csv.out);
  ASSERT_EQ(On("b.xtr", {"import", dir_.Sub("again.csv")}).code, 0);
  EXPECT_EQ(On("b.xtr", {"dump"}).out, On("a.xtr", {"dump"}).out);
}

TEST_F(ArtfileTest, EveryCommandFailsWhenItsOutputCannotBeWritten) {
  ASSERT_EQ(On("a.xtr", {"import", kSample}).code, 0);
  const std::vector<std::string> commands[] = {
      {"stat"},      {"stat", "--format", "json"},
      {"export"},    {"export", "--format", "json"},
      {"dump"},      {"import", "-"},
      {"create"},    {"--help"},
      {"--version"},
  };
  for (const std::vector<std::string>& command : commands) {
    // create needs a name that is still free, or it would fail over the existing file before its
    // output matters. The other commands work on the loaded file.
    std::vector<std::string> args = {"--file",
                                     dir_.Sub(command[0] == "create" ? "new.xtr" : "a.xtr")};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<const char*> argv = {"artfile"};
    // The pointers lead into the strings of `args`, which must not change or go away until
    // RunArtfile returns.
    for (const std::string& a : args) argv.push_back(a.c_str());
    // Made anew for each command. The number is a valid new one, so the import has no fault of its
    // own and the output is all that can fail.
    std::istringstream in("article_number\n777777\n");
    // A stream without a buffer is in a bad state from the start.
    std::ostream full(nullptr);  // every write fails
    std::ostringstream err;
    EXPECT_EQ(RunArtfile(static_cast<int>(argv.size()), argv.data(), dir_.path(), in, full, err),
              kArtfileFileFailed)
        << command[0];
    // Compared whole: the failed output must be the one message, with no other error before or
    // after it.
    EXPECT_EQ(err.str(), "artfile: cannot write the standard output\n") << command[0];
  }
}

TEST_F(ArtfileTest, CreateRefusesAnExistingFile) {
  Result created = On("a.xtr", {"create"});
  ASSERT_EQ(created.code, 0) << created.err;
  // Gives the file something to lose, so that a create which emptied or replaced it would show.
  ASSERT_EQ(On("a.xtr", {"import", kSample}).code, 0);
  const std::string before = ReadFileBytes(dir_.Sub("a.xtr"));
  Result again = On("a.xtr", {"create"});
  // Trouble with the article file ends with 2; faults of the input or of the command line end with
  // 1.
  EXPECT_EQ(again.code, 2);
  EXPECT_NE(again.err.find("file already exists (status 59)"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFileBytes(dir_.Sub("a.xtr")), before);
  EXPECT_EQ(DumpedRecords(On("a.xtr", {"dump"}).out), 50u);
}

TEST_F(ArtfileTest, ImportAddsToAnExistingFile) {
  ASSERT_EQ(On("a.xtr", {"import", kSample}).code, 0);
  // 1e6 is read as the number 1000000, so an exponent is allowed. The two new numbers bring the 50
  // records to 52.
  Result more = On("a.xtr", {"import", "-"}, "article_number,text_68\n5,NEW\n1e6,\n");
  ASSERT_EQ(more.code, 0) << more.err;
  EXPECT_NE(On("a.xtr", {"stat"}).out.find("records: 52\n"), std::string::npos);
}

// `where` must follow directly after the file's name in the first message, while `what` may stand
// anywhere in the error text. An empty `where` is for a fault that belongs to no line.
struct BadImport {
  const char* name;
  std::string csv;
  std::string where;  // "line L, column C (name)" or "line L"
  std::string what;
};

TEST_F(ArtfileTest, BadCsvLeavesTheFileAsItWasAndNamesLineAndColumn) {
  std::string many_good_rows = "article_number,num_12\n";
  for (int i = 0; i < 2000; ++i) many_good_rows += std::to_string(100000 + i) + ",1.5\n";
  // Some cases sit right at a limit. 11.0 repeats 11 because numbers are compared by value, though
  // the message shows them as written. 1099511627776 is 2^40, and one more needs 41 significant
  // bits, while the 6-byte real keeps 40. 1e39 lies above 2^127, about 1.7e38. A quote that is not
  // closed is reported at the line where it opens, although the text runs on past it.
  const BadImport cases[] = {
      {"not a number", "article_number,num_12\n900001,2\n900003,abc\n", "line 3, column 2 (num_12)",
       "not a number: \"abc\""},
      {"text too long", "text_68,article_number\nABCDEFG,1\n", "line 2, column 1 (text_68)",
       "text too long for its field: 7 characters, at most 6"},
      {"duplicate in the input", "article_number\n11\n12\n11.0\n",
       "line 4, column 1 (article_number)", "duplicate article number 11.0 (also on line 2)"},
      {"duplicate of a stored record", "pack,article_number\nJ,1234\n",
       "line 2, column 2 (article_number)", "duplicate article number 1234 (already in the file)"},
      {"unknown column", "article_number,colour\n1,red\n", "line 1, column 2",
       "unknown column \"colour\""},
      {"duplicate column", "article_number,pack,pack\n1,J,J\n", "line 1, column 3",
       "duplicate column \"pack\""},
      {"no article number column", "pack\nJ\n", "line 1", "no article_number column"},
      {"wrong number of fields", "article_number,pack\n900001,J\n900002\n", "line 3",
       "1 field where the header has 2"},
      {"bad quoting", "article_number,text_68\n1,ab\"c\n", "line 2, column 2",
       "quote inside a field"},
      {"quote not closed", "article_number,text_68\n1,\"abc\n2,x\n", "line 2, column 2",
       "not closed"},
      {"no code-page-437 form", "article_number,char_83\n1,\xE2\x82\xAC\n",
       "line 2, column 2 (char_83)", "\"\xE2\x82\xAC\" (U+20AC) cannot be stored in code page 437"},
      {"integer out of range", "article_number,int_26\n1,40000\n", "line 2, column 2 (int_26)",
       "out of range (-32768 to 32767)"},
      {"article number empty", "article_number,pack\n,J\n", "line 2, column 1 (article_number)",
       "article number is empty"},
      {"article number not finite", "article_number\ninf\n", "line 2, column 1 (article_number)",
       "not a number"},
      {"number too large", "article_number,num_44\n1,1e39\n", "line 2, column 2 (num_44)",
       "too large to store"},
      {"article number the key cannot hold exactly", "article_number\n1099511627777\n",
       "line 2, column 1 (article_number)",
       "article number too large to store exactly (at most 1099511627776 in size): "
       "\"1099511627777\""},
      {"no such day", "article_number,date_30\n1,2024-02-30\n", "line 2, column 2 (date_30)",
       "no such day in the calendar: \"2024-02-30\""},
      {"date the field cannot hold", "article_number,date_20\n1,1899-01-01\n",
       "line 2, column 2 (date_20)", "cannot hold"},
      {"fault after many good rows", many_good_rows + "1,x\n", "line 2002, column 2 (num_12)",
       "not a number"},
      {"no header row", "", "", "no header row"},
  };
  // Loaded once for all cases: each must leave the file untouched, so the next one starts from the
  // same bytes.
  ASSERT_EQ(On("a.xtr", {"import", kSample}).code, 0);
  const std::string before = ReadFileBytes(dir_.Sub("a.xtr"));
  const std::string dump_before = On("a.xtr", {"dump"}).out;
  for (const BadImport& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_.Sub("bad.csv"), c.csv);
    Result r = On("a.xtr", {"import", dir_.Sub("bad.csv")});
    EXPECT_EQ(r.code, 1);
    const std::string prefix = "artfile: " + dir_.Sub("bad.csv") + ": ";
    const std::string expected = prefix + (c.where.empty() ? "" : c.where + ": ");
    // Comparing the start of the output means that the fault has to be the first thing reported.
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
    // Comparing raw bytes is stricter than comparing records: rows inserted and taken out again
    // could leave the same records in a file that differs.
    EXPECT_EQ(ReadFileBytes(dir_.Sub("a.xtr")), before);
  }
  EXPECT_EQ(On("a.xtr", {"dump"}).out, dump_before);
}

TEST_F(ArtfileTest, ImportReportsEveryFaultOfTheFileInOnePass) {
  ASSERT_EQ(On("a.xtr", {"import", kSample}).code, 0);
  const std::string before = ReadFileBytes(dir_.Sub("a.xtr"));
  // Two bad fields on line 3, a duplicate of line 2 on line 5 (found only
  // once the rows are sorted, yet reported in line order), a number the
  // file holds on line 6, a short row on line 7; the good rows around them
  // are not stored either.
  Result r = On("a.xtr", {"import", "-"},
                "article_number,num_12,pack\n900001,1,J\n900002,x,J\n900003,1,j\n"
                "900001,2,N\n1234,1,J\n900005\n900006,2,N\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "artfile: standard input: line 4, column 3 (pack): warning: pack \"j\" is neither J "
            "nor N; stored as given, arpk01 counts only J\n"
            "artfile: standard input: line 3, column 2 (num_12): not a number: \"x\"\n"
            "artfile: standard input: line 5, column 1 (article_number): duplicate article "
            "number 900001 (also on line 2)\n"
            "artfile: standard input: line 6, column 1 (article_number): duplicate article "
            "number 1234 (already in the file)\n"
            "artfile: standard input: line 7: 1 field where the header has 3\n"
            "artfile: standard input: 4 errors: nothing was imported\n");
  EXPECT_EQ(ReadFileBytes(dir_.Sub("a.xtr")), before);

  // Past fifty the faults are counted, not shown.
  std::string many = "article_number\n";
  for (int i = 0; i < 60; ++i) many += "x" + std::to_string(i) + "\n";
  r = On("b.xtr", {"import", "-"}, many);
  EXPECT_EQ(r.code, 1);
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 51u) << r.err;
  EXPECT_NE(lines[49].find("line 51, column 1"), std::string::npos) << lines[49];
  EXPECT_EQ(lines[50],
            "artfile: standard input: and 10 more errors; 60 errors: nothing was imported");
  EXPECT_FALSE(fs::exists(dir_.Sub("b.xtr")));
}

TEST_F(ArtfileTest, ImportCheckReportsAndWritesNothing) {
  // No file yet: none is made, and a good input passes.
  Result r = On("a.xtr", {"import", "--check", "-"}, "article_number,pack\n1,J\n2,X\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "standard input: no errors; import would store 2 records in " +
                       dir_.Sub("a.xtr") + "\n");
  EXPECT_NE(r.err.find("line 3, column 2 (pack): warning: pack \"X\""), std::string::npos) << r.err;
  // Looks at the whole folder and not just for a.xtr, so a side file of the store would be noticed
  // too.
  EXPECT_TRUE(fs::is_empty(dir_.path())) << "a check left a file behind";

  ASSERT_EQ(On("a.xtr", {"import", kSample}).code, 0);
  const std::string before = ReadFileBytes(dir_.Sub("a.xtr"));
  // A number the file holds is a fault the check finds without inserting.
  r = On("a.xtr", {"import", "--check", "-"}, "article_number\n900001\n1234\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "artfile: standard input: line 3, column 1 (article_number): duplicate article "
            "number 1234 (already in the file)\n");
  // 900001 passed the check before this one as well; had that check stored it, it would now be a
  // duplicate.
  r = On("a.xtr", {"import", "--check", "-"}, "article_number\n900001\n900002\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir_.Sub("a.xtr")), before);
  EXPECT_NE(On("a.xtr", {"stat"}).out.find("records: 50\n"), std::string::npos);
}

TEST_F(ArtfileTest, ImportsInSortedRunsAndFindsDuplicatesAcrossThem) {
  // Calls the import directly because the size of a run is an option of the function, and small
  // runs let a few rows cover the merge.
  auto import = [&](const std::string& name, const std::string& csv, size_t run_rows) {
    return testing::ImportCsv(testing::LocalArticleFile(dir_, name), csv, {.run_rows = run_rows});
  };
  // In runs of 3 the seven rows fall into 9,3,7 then 1,8,2 then 5, so the sorted order has to be
  // put together from all three. With 1000 they fit into one run, which gives the result to
  // compare with.
  const std::string rows = "article_number,num_12\n9,1\n3,2\n7,3\n1,4\n8,5\n2,6\n5,7\n";
  ASSERT_EQ(import("runs.xtr", rows, 3).code, 0);
  ASSERT_EQ(import("one.xtr", rows, 1000).code, 0);
  const std::string dump = On("one.xtr", {"dump"}).out;
  EXPECT_EQ(DumpedRecords(dump), 7u);
  EXPECT_EQ(On("runs.xtr", {"dump"}).out, dump);

  // With runs of 3, the first case has its two 5s in different runs, so they meet in the merge. In
  // the second case 1 repeats inside the first run and 2 repeats across the runs, and both must be
  // named in line order.
  struct Case {
    std::string csv;
    std::string err;
  } cases[] = {
      {"article_number\n5\n6\n7\n8\n5\n",
       "line 6, column 1 (article_number): "
       "duplicate article number 5 (also on line 2)"},
      {"article_number\n1\n2\n1\n2\n",
       "line 4, column 1 (article_number): "
       "duplicate article number 1 (also on line 2)\n"
       "artfile: in.csv: line 5, column 1 (article_number): "
       "duplicate article number 2 (also on line 3)\n"
       "artfile: in.csv: 2 errors: nothing was imported"},
  };
  for (const Case& c : cases) {
    Result r = import("dup.xtr", c.csv, 3);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "artfile: in.csv: " + c.err + "\n");
    // Also shows that the second case starts without a file, so its duplicates come from the input
    // alone.
    EXPECT_FALSE(fs::exists(dir_.Sub("dup.xtr")));
  }
}

TEST_F(ArtfileTest, FailedImportLeavesNoNewFile) {
  Result r = On("new.xtr", {"import", "-"}, "article_number\n1\n2\nx\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("standard input: line 4, column 1"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_.Sub("new.xtr")));
  // Collects whatever is left, so that a failure can name a file. The message's left.front() is
  // safe to write on an empty list because GoogleTest evaluates the streamed part just when the
  // check fails.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(ArtfileTest, MissingFileCannotBeRead) {
  for (const char* command : {"export", "stat", "dump"}) {
    Result r = On("none.xtr", {command});
    EXPECT_EQ(r.code, 2) << command;
    EXPECT_EQ(r.err,
              "artfile: cannot open " + dir_.Sub("none.xtr") + ": file not found (status 12)\n")
        << command;
    // A command that reads must not make the missing file by opening it; otherwise the next
    // command in the loop would find an empty one and succeed.
    EXPECT_FALSE(fs::exists(dir_.Sub("none.xtr")));
  }
}

TEST_F(ArtfileTest, EmptyFileExportsOnlyTheFrame) {
  ASSERT_EQ(On("a.xtr", {"create"}).code, 0);
  // The header row alone. The JSON form keeps its two brackets, so it still parses as an empty
  // array, and a dump has no frame at all.
  EXPECT_EQ(Lines(On("a.xtr", {"export"}).out).size(), 1u);
  EXPECT_EQ(On("a.xtr", {"export", "--format", "json"}).out, "[\n]\n");
  EXPECT_EQ(On("a.xtr", {"dump"}).out, "");
}

TEST_F(ArtfileTest, LocatesHostPathsForTheStore) {
  // A relative path is taken from the second argument. The store's folder is the one that holds
  // the file, /base/sub, and the name for the store is what remains.
  StatusOr<ArticleLocation> at = LocateArticleFile("sub/a.xtr", "/base");
  ASSERT_TRUE(at.ok()) << at.status().message();
  EXPECT_EQ(at->store_dir, "/base/sub");
  EXPECT_EQ(at->dos_name, "a.xtr");
  EXPECT_EQ(at->host_path, "/base/sub/a.xtr");
  EXPECT_FALSE(at->may_make_folder);

  // Without a name the program's own article file is meant. Its name for the store has a
  // backslash, while the host path has a slash for the same step.
  at = LocateArticleFile(std::nullopt, dir_.path());
  ASSERT_TRUE(at.ok());
  EXPECT_EQ(at->dos_name, "DATA\\D36_AART.XTR");
  EXPECT_EQ(at->host_path, dir_.Sub("DATA/D36_AART.XTR"));

  // The three names are refused for a backslash, a drive colon and a missing file name: the first
  // two mean something in a DOS name, and the last leaves nothing to open.
  EXPECT_FALSE(LocateArticleFile("a\\b.xtr", dir_.path()).ok());
  EXPECT_FALSE(LocateArticleFile("c:b.xtr", dir_.path()).ok());
  EXPECT_FALSE(LocateArticleFile("folder/", dir_.path()).ok());
  // The name asked for differs in case alone from the file that is there. The answer is an error
  // that names the existing file, so the user learns which spelling to give.
  WriteFile(dir_.Sub("UPPER.XTR"), "");
  const std::string error =
      LocateArticleFile(dir_.Sub("upper.xtr"), dir_.path()).status().message();
  EXPECT_NE(error.find("UPPER.XTR"), std::string::npos) << error;
}

TEST_F(ArtfileTest, BinaryWorksOnTheProgramsFileUnderTheCurrentDirectory) {
  Result imported = Binary(dir_.path(), "import -", "article_number,pack,mark\n7,J,J\n3,,\n");
  ASSERT_EQ(imported.code, 0) << imported.err;
  // The fixture makes no DATA folder, so the import has made it along with the file.
  EXPECT_TRUE(fs::exists(dir_.Sub("DATA/D36_AART.XTR")));
  Result exported = Binary(dir_.path(), "export");
  ASSERT_EQ(exported.code, 0) << exported.err;
  std::vector<std::string> rows = Lines(exported.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].substr(0, 4), "0,3,");
  EXPECT_EQ(rows[2].substr(0, 4), "0,7,");
  // The import above already made the default file, so create must refuse it, here seen as the
  // shell's exit code.
  EXPECT_EQ(Binary(dir_.path(), "create").code, 2);
}

TEST_F(ArtfileTest, BinaryExitCodes) {
  // `code` tells the two kinds of failure apart: 1 for a wrong command line or a CSV file that
  // cannot be opened, 2 for an article file that cannot. `err` is a part of the error output and
  // not the whole.
  struct Case {
    const char* args;
    int code;
    const char* err;
  } cases[] = {
      {"", 1,
       "artfile: a command is needed: one of create, import, export, stat, dump, "
       "copy-to-shared, copy-from-shared"},
      {"frobnicate", 1, "artfile: unknown command \"frobnicate\"; the commands are create, "},
      {"--file x.xtr frobnicate", 1, "unknown command \"frobnicate\""},
      {"stat --format xml", 1, "artfile: --format: xml not in {text,json}"},
      {"export --format xml", 1, "xml"},
      {"import", 1, "artfile: CSVFILE is required"},
      {"import no-such.csv", 1, "cannot open no-such.csv"},
      {"--file none.xtr dump", 2, "file not found (status 12)"},
      {"--help", 0, ""},
  };
  for (const Case& c : cases) {
    Result r = Binary(dir_.path(), c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  // Help that was asked for goes to the standard output, which the loop does not look at.
  EXPECT_NE(Binary(dir_.path(), "--help").out.find("import"), std::string::npos);
}

}  // namespace
}  // namespace arpk
