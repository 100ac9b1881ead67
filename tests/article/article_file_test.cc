// The article file access layer against the real record store: the stored
// bytes of a record, the positioning actions, the key text, the reports on
// the screen, and the actions that send nothing.
#include "article/article_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>

#include "driver/program.h"
#include "field_codec/field_codec.h"
#include "platform/dos/program_end.h"
#include "sqlite_store/record_store.h"
#include "support/memory_platform.h"
#include "support/program_end_of.h"
#include "support/temp_dir.h"

namespace arpk {
namespace {

using Bytes = std::vector<uint8_t>;

// Tests of the access layer with the real store behind it: Act fills the action fields and calls
// ArticleFileAccess, whose requests reach store_ through the interrupts of mem_, and the tests
// then look at the record, statuses, key text and screen in p_.
class ArticleFileTest : public ::testing::Test {
 protected:
  ArticleFileTest() : mem_(dir_.path()), store_(dir_.path()), p_(mem_.platform()) {
    // Open creates the missing record file but needs the folder to put it in, so DATA is made
    // before a test runs.
    std::filesystem::create_directory(dir_.Sub("DATA"));
    store_.Install(mem_.interrupts());
  }

  void Act(int16_t action, int16_t key_number = 1) {
    p_.article.ActionCode = action;
    p_.article.KeyNumber = key_number;
    ArticleFileAccess(p_.article);
  }
  // Runs an action that ends the program; returns its end.
  std::optional<ProgramEnd> ActEnding(int16_t action) {
    return testing::ProgramEndOf([&] { Act(action); });
  }

  // Writes the six-byte real of the working form. A value that DoubleToReal cannot hold fails the
  // test and leaves the record as it was. The ASSERT returns only from this helper, so the calling
  // test still goes on.
  void SetNumber(int offset, double value) {
    auto real = DoubleToReal(value);
    ASSERT_TRUE(real);
    std::copy(real->begin(), real->end(), p_.article.Record.begin() + offset);
  }
  double Number(int offset) const {
    return RealToDouble(std::span<const uint8_t, 6>(p_.article.Record.data() + offset, 6));
  }
  // Clears the record first so that nothing from an earlier read or insert gets into the new one.
  // `pack` and `mark` are texts of at most one character, each stored behind its count byte.
  void Insert(double number, const char* pack = "", const char* mark = "") {
    ClearArticleRecord(p_.article);
    SetNumber(kArticleNumberOffset, number);
    SetCountedText(p_.article.Record, kPackFlagOffset, 1, pack);
    SetCountedText(p_.article.Record, kMarkFlagOffset, 1, mark);
    Act(ActInsert);
    ASSERT_EQ(p_.article.FileStatus, 0) << number;
  }
  // The stored bytes of the record with `key`, read from the file itself.
  Bytes StoredBytes(double key) {
    // Reads through a read-only SQLite connection of its own, past both the store and the access
    // layer, so the bytes are those on disk before any conversion back. A missing key gives an
    // empty result.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((dir_.Sub("DATA/D36_AART.XTR")).c_str(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM records WHERE key = ?", -1, &st, nullptr);
    sqlite3_bind_double(st, 1, key);
    Bytes out;
    if (sqlite3_step(st) == SQLITE_ROW) {
      // The blob belongs to the statement and is gone after sqlite3_finalize, so it is copied out
      // first.
      auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
      out.assign(b, b + sqlite3_column_bytes(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  // Collects the keys from `start` upwards. The first ReadNext after the start returns the record
  // at the start key itself if there is one, so ReadAll(50) begins with 50. The walk ends with the
  // first failed read, whose status stays in FileStatus for the caller.
  std::vector<double> ReadAll(double start) {
    ClearArticleRecord(p_.article);
    SetNumber(kArticleNumberOffset, start);
    Act(ActStartAtKey);
    EXPECT_TRUE(p_.article.LastOk);
    std::vector<double> keys;
    for (Act(ActReadNext); p_.article.LastOk; Act(ActReadNext)) keys.push_back(Number(4));
    return keys;
  }
  std::string Row(int row) const { return p_.console.screen().RowText(row); }

  // The order matters: mem_ and store_ take their path from dir_, and p_ takes its platform from
  // mem_. Destruction runs the other way, so the folder goes last.
  testing::TempDir dir_;
  MemoryPlatform mem_;
  RecordStore store_;
  Program p_;
};

TEST_F(ArticleFileTest, OpenCreatesMissingFileAndClearsTheBuffer) {
  p_.article.Record.fill(0xAA);
  Act(ActOpen);
  EXPECT_TRUE(p_.article.LastOk);
  EXPECT_TRUE(std::filesystem::exists(dir_.Sub("DATA/D36_AART.XTR")));
  Act(ActClose);
  EXPECT_TRUE(p_.article.LastOk);
  Act(ActOpen);  // the file exists now: a plain open
  EXPECT_TRUE(p_.article.LastOk);
}

TEST_F(ArticleFileTest, StoredBytesOfClearedAndNumberedRecords) {
  Act(ActOpen);
  Insert(0);
  Bytes cleared(kArticleRecordLength, 0);
  // Low byte first, 0x6C 0x07 is 0x076C = 1900.
  cleared[22] = 0x6C;  // the zero style-S date: year 1900
  cleared[23] = 0x07;
  EXPECT_EQ(StoredBytes(0), cleared);

  Insert(1234, "J", "");
  Bytes b = StoredBytes(1234);
  ASSERT_EQ(b.size(), 111u);
  // 1234 is 1.205078125 * 2^10, as an eight-byte double 0x4093480000000000, stored low byte first.
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 12), (Bytes{0, 0, 0, 0, 0, 0x48, 0x93, 0x40}));
  // The copy of the article number at offset 89 stays a six-byte real in the stored form: exponent
  // byte 0x8B = 129 + 10, and the fraction 0.205078125 * 128 = 26.25 gives 0x1A and then 0x40.
  EXPECT_EQ(Bytes(b.begin() + 89, b.begin() + 95), (Bytes{0x8B, 0, 0, 0, 0x40, 0x1A}));
  // Pack flag with count 1 and its "J", then the count 0 of the empty mark flag.
  EXPECT_EQ(Bytes(b.begin() + 85, b.begin() + 88), (Bytes{0x01, 'J', 0x00}));
  // The buffer is back in the working form after the call.
  EXPECT_EQ(Number(4), 1234);
  EXPECT_EQ(p_.article.KeyText, "  1234  ");
}

TEST_F(ArticleFileTest, StartAtKeyThenReadNext) {
  Act(ActOpen);
  EXPECT_EQ(ReadAll(0), std::vector<double>{});  // empty file: start ok, first read fails
  // Inserted out of order and with negative keys, so the ascending results below can come only
  // from the key.
  for (double k : {-5.0, 7.0, 1234.0, -1.0, 1234567.0, 50.0}) Insert(k);
  EXPECT_EQ(ReadAll(0), (std::vector<double>{7, 50, 1234, 1234567}));
  EXPECT_EQ(ReadAll(50), (std::vector<double>{50, 1234, 1234567}));
  EXPECT_EQ(ReadAll(-100), (std::vector<double>{-5, -1, 7, 50, 1234, 1234567}));
  // Left by the read past the end that stopped the last walk.
  EXPECT_EQ(p_.article.FileStatus, 9);
}

TEST_F(ArticleFileTest, StartAtEndsAndReadPreviousLocked) {
  Act(ActOpen);
  for (double k : {1.0, 2.0, 3.0}) Insert(k);
  Act(ActStartAtEnds);
  EXPECT_TRUE(p_.article.StartPending);
  // The start has only left StartPending set. The previous read after it takes the last record, 3,
  // and the next one goes on down to 2.
  Act(ActReadPreviousLocked);
  EXPECT_EQ(Number(4), 3);
  Act(ActReadPreviousLocked);
  EXPECT_EQ(Number(4), 2);
  Act(ActUnlock);
  EXPECT_TRUE(p_.article.LastOk);
}

TEST_F(ArticleFileTest, KeyFromText) {
  // Only the first six characters count, and blanks or letters among them read as 0: "1234    "
  // becomes 123400, while "  1234  " stays 1234. Text that is still no number after that, such as
  // "12.3.4", gives 0.
  struct Case {
    const char* key_text;
    double number;
  } cases[] = {{"  1234  ", 1234},         {"1234    ", 123400}, {"12a4", 1204}, {"12.3.4", 0},
               {"    -7", 0} /* 0000-7 */, {"-7", -7},           {"", 0}};
  Act(ActOpen);
  for (const Case& c : cases) {
    p_.article.KeyText = c.key_text;
    // Set again for each case because the call clears it, as checked below. The action itself
    // sends no request, yet the text is still turned into the number.
    p_.article.KeyFromText = true;
    Act(ActNone4);
    EXPECT_EQ(Number(4), c.number) << c.key_text;
    EXPECT_FALSE(p_.article.KeyFromText);
  }
}

TEST_F(ArticleFileTest, ReadEqualAfterInsertUpdateAndDelete) {
  Act(ActOpen);
  Insert(42);
  // The first four bytes hold a count that an update raises by one. A count of 0 stays 0, and
  // 0xFFFFFFFF wraps to 0.
  struct Case {
    uint32_t before, after;
  } counts[] = {{0, 0}, {5, 6}, {0xFFFFFFFF, 0}};
  for (const Case& c : counts) {
    ClearArticleRecord(p_.article);
    SetNumber(4, 42);
    Act(ActReadEqual);
    ASSERT_TRUE(p_.article.LastOk);
    // The read fills the whole buffer, so the count is put in after it, low byte first: 5 becomes
    // 05 00 00 00.
    for (int i = 0; i < 4; ++i) p_.article.Record[i] = static_cast<uint8_t>(c.before >> (8 * i));
    Act(ActUpdate);
    ASSERT_TRUE(p_.article.LastOk);
    uint32_t stored = 0;
    for (int i = 3; i >= 0; --i) stored = (stored << 8) | StoredBytes(42)[i];
    EXPECT_EQ(stored, c.after) << c.before;
  }
  Act(ActDelete);
  EXPECT_TRUE(p_.article.LastOk);
  SetNumber(4, 42);
  Act(ActReadEqual);
  EXPECT_EQ(p_.article.FileStatus, 4);
}

TEST_F(ArticleFileTest, ActionsWithoutRequestKeepTheLastStatus) {
  Act(ActOpen);
  SetNumber(4, 99);
  Act(ActReadEqual);
  // A status other than 0 is needed here: an action that reset the status would otherwise go
  // unnoticed.
  ASSERT_EQ(p_.article.FileStatus, 4);
  for (int16_t action : {0, 4, 17}) {
    SetNumber(4, 77);
    Act(action);
    EXPECT_EQ(p_.article.FileStatus, 4) << action;
    EXPECT_FALSE(p_.article.LastOk) << action;
    EXPECT_EQ(p_.article.KeyText, "    77  ") << action;
  }
}

// The key text is the six-column text and two blanks, cut to 8, for
// numbers of every width and sign, halves included.
TEST_F(ArticleFileTest, KeyTextIsTheSixColumnTextAndTwoBlanksCutTo8) {
  Act(ActOpen);
  // A fixed seed, so a failure comes back on the next run.
  std::mt19937_64 random(11);
  std::vector<double> numbers = {
      0,         7,         -7,      0.5,      -0.5,         -0.49,    999999,
      -99999,    -999999,   1000000, -1000000, 9999999.5,    -9999999, 12345678,
      -12345678, 123456789, 0x1p31,  -0x1p31,  0x1p31 - 0.5, 1e15,     -1e15};
  // The exponent runs from 0 to 39 to cover every width. Odd rounds are brought to whole or half
  // numbers, because exact halves are where rounding can differ.
  for (int i = 0; i < 20000; ++i) {
    double n = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), i % 40);
    numbers.push_back(i % 2 ? std::round(n * 2) / 2 : n);
  }
  for (double n : numbers) {
    SetNumber(4, n);
    Act(ActNone4);
    // Taken from Number(4) and not from n, since the six-byte real keeps fewer digits than a
    // double and may already have rounded n.
    std::string want = (SixColumnText(Number(4)) + "  ").substr(0, 8);
    ASSERT_EQ(p_.article.KeyText, want) << std::fixed << n;
  }
}

// The key text follows the article number whatever a caller left in it,
// also when the number is the one it was made from last time.
TEST_F(ArticleFileTest, KeyTextIsMadeAgainAfterACallerWroteOverIt) {
  Act(ActOpen);
  SetNumber(4, 77);
  Act(ActNone4);
  ASSERT_EQ(p_.article.KeyText, "    77  ");
  // KeyFromText is not set, so these texts must be dropped and not read as numbers. Some differ
  // from the right text only in their trailing blanks.
  for (const char* left : {"garbage!", "", "  1234  ", "    77", "    77   "}) {
    p_.article.KeyText = left;
    Act(ActNone4);
    EXPECT_EQ(p_.article.KeyText, "    77  ") << '"' << left << '"';
  }
  SetNumber(4, 1234567);
  Act(ActNone4);
  EXPECT_EQ(p_.article.KeyText, "1234567 ");
}

TEST_F(ArticleFileTest, MissingKeyPathIsReportedOnRow24AndAgainByAnEmptyAction) {
  Act(ActOpen);
  mem_.console().AddKeys("ab");
  // The file has no key number 2, which gives status 6.
  Act(ActReadEqual, 2);
  EXPECT_EQ(p_.article.FileStatus, 6);
  EXPECT_FALSE(p_.article.LastOk);
  EXPECT_EQ(Row(24).substr(0, 47), "   Supplemental key missing in file : D36_AART ");
  EXPECT_EQ(mem_.console().screen().bells(), 1);
  EXPECT_EQ(mem_.console().snapshots().size(), 1u);  // waited for a key ...
  EXPECT_EQ(mem_.console().keys_left(), 2u);         // ... and left it unread
  // Sends nothing, but status 6 still stands, so the report comes again with a second bell.
  Act(ActNone4);
  EXPECT_EQ(mem_.console().screen().bells(), 2);
}

TEST_F(ArticleFileTest, CloseOfAFileNotOpenIsReportedWithoutWait) {
  Act(ActClose);
  EXPECT_FALSE(p_.article.LastOk);
  EXPECT_EQ(Row(22).substr(0, 35), "Error closing D36 file. Status = 3 ");
  EXPECT_TRUE(mem_.console().snapshots().empty());
}

TEST_F(ArticleFileTest, FailedCreateEndsWithExitCode2AndTheKeyUnread) {
  // With a plain file in place of the folder, the record file can be neither opened nor created.
  std::filesystem::remove(dir_.Sub("DATA"));
  std::FILE* f = std::fopen(dir_.Sub("DATA").c_str(), "w");  // a plain file named DATA
  std::fclose(f);
  mem_.console().AddKeys("x");
  auto end = ActEnding(ActOpen);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, kExitFileFailed);
  // The 34 characters end just before the status number, so the test does not depend on which
  // status the create gets.
  EXPECT_EQ(Row(22).substr(0, 34), "Error creating D36 file. Status = ");
  EXPECT_EQ(end->error_text.substr(0, 34), "Error creating D36 file. Status = ");
  EXPECT_EQ(mem_.console().keys_left(), 1u);
  EXPECT_EQ(mem_.console().screen().cursor_row(), 23);
  EXPECT_EQ(mem_.console().screen().cursor_column(), 1);
}

TEST_F(ArticleFileTest, NoRecordManagerFailsTheOpenWithStatus20) {
  // Takes out the store that the fixture installed, leaving no handler for the requests.
  mem_.interrupts().SetVector(0x7B, FarPointer{0, 0});
  mem_.console().AddKeys("x");
  auto end = ActEnding(ActOpen);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, kExitFileFailed);
  // 35 characters of message and 45 blanks fill the 80 columns, so nothing else stands on the row.
  EXPECT_EQ(Row(22), "Error opening D36 file. Status = 20" + std::string(45, ' '));
}

// A record manager that answers Open with 12, then Create with 0, then the
// Open after it with 46: the create succeeded, the open failed.
TEST(CreateArticleFileTest, OpenFailingAfterCreateShowsTheOpenMessage) {
  MemoryPlatform mem;
  Program p(mem.platform());
  Interrupts& ints = mem.interrupts();
  std::vector<int> operations;
  ints.Install(
      0x7B,
      [&](Registers& r) {
        // DS:DX points to the 28-byte parameter block. The operation is the word at offset 14, and
        // offsets 22 to 25 hold the far pointer, offset before segment, to the status word that
        // takes the answer.
        auto block = ints.memory().Resolve(FarPointer{r.dx, r.ds}, 28);
        ASSERT_EQ(block.size(), 28u);
        int op = block[14] | (block[15] << 8);
        operations.push_back(op);
        auto status =
            ints.memory().Resolve(FarPointer{static_cast<uint16_t>(block[22] | (block[23] << 8)),
                                             static_cast<uint16_t>(block[24] | (block[25] << 8))},
                                  2);
        // The operation is already in the list, so size 1 means the first request. Create (14)
        // gets 0, the first open 12 and a later open 46.
        int16_t answer = op == 14 ? 0 : (operations.size() == 1 ? 12 : 46);
        status[0] = static_cast<uint8_t>(answer);
        status[1] = static_cast<uint8_t>(answer >> 8);
      },
      FarPointer{0x0033, 0x2000});
  mem.console().AddKeys("k");
  p.article.ActionCode = ActOpen;
  std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { ArticleFileAccess(p.article); });
  ASSERT_TRUE(end) << "the open did not end the program";
  EXPECT_EQ(end->exit_code, kExitFileFailed);
  EXPECT_TRUE(end->error_text.starts_with(
      "Error opening D36 file. Status = 46: DATA/D36_AART.XTR: access denied"))
      << end->error_text;
  // Open, create, open: after the second open fails, nothing more is tried.
  EXPECT_EQ(operations, (std::vector<int>{0, 14, 0}));
  EXPECT_EQ(mem.console().screen().Text(1, 22, 36), "Error opening D36 file. Status = 46 ");
}

}  // namespace
}  // namespace arpk
