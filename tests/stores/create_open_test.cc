// Creating and opening record files: the definitions a file may be created
// with, names, files that are not ours, open modes and permissions.
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

// Drives the record store through create, open and close requests and checks the status of each
// together with what is on disk. Files are made in the test's own folder from the article
// definition, some then altered through SQLite or chmod to see them refused. A position block
// carries the open handle from one request to the next, so the tests also cover closed, copied and
// damaged blocks. The permission cases build a separate store inside the attempt itself.
class CreateOpenTest : public StoreTest {};

// Words in a definition are stored low byte first. `at` must not exceed 398, as the byte after it
// is written too.
void PutWord(std::array<uint8_t, 400>& d, size_t at, uint16_t v) {
  d[at] = static_cast<uint8_t>(v);
  d[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Each case changes one field of a valid definition, so the status can be traced to that field.
// With a key of 8 bytes, position 104 ends at byte 111, the record's last; 105 would end at 112.
TEST_F(CreateOpenTest, DefinitionsTheStoreHonoursOrRefuses) {
  struct Case {
    const char* what;
    size_t offset;  // a word of the definition, or the byte at 26
    uint16_t value;
    int16_t status;
  } cases[] = {
      {"the article file", 0, 111, kStatusOk},
      {"page size 512", 2, 512, kStatusOk},
      {"page size 4096", 2, 4096, kStatusOk},
      {"key at the very end", 16, 104, kStatusOk},
      {"record length 0", 0, 0, kStatusRecordLengthError},
      {"record longer than a page", 0, 1025, kStatusRecordLengthError},
      {"page size 0", 2, 0, kStatusPageSizeError},
      {"page size 1000", 2, 1000, kStatusPageSizeError},
      {"page size 8192", 2, 8192, kStatusPageSizeError},
      {"no key", 4, 0, kStatusCreateError},
      {"two keys", 4, 2, kStatusCreateError},
      {"key position 0", 16, 0, kStatusKeyTypeError},
      {"key past the record", 16, 105, kStatusKeyTypeError},
      {"key length 4", 18, 4, kStatusKeyTypeError},
      {"duplicates allowed", 20, 0x0101, kStatusKeyTypeError},
      {"no extended type", 20, 0x0000, kStatusKeyTypeError},
      {"key type string", 26, 0, kStatusKeyTypeError},
      {"file flags", 10, 1, kStatusCreateError},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto d = ArticleDefinition();
    // The key type is a single byte; PutWord would also overwrite the byte after it.
    if (c.offset == 26) {
      d[26] = static_cast<uint8_t>(c.value);
    } else {
      PutWord(d, c.offset, c.value);
    }
    // A fresh name for each case, since a name already used would give kStatusFileExists instead.
    std::string name = "F" + std::to_string(n++);
    EXPECT_EQ(Create(name, d), c.status) << c.what;
    // A refused definition must leave no file behind, or a corrected retry under the same name
    // would fail.
    EXPECT_EQ(std::filesystem::exists(dir_.Sub(name)), c.status == kStatusOk) << c.what;
  }
}

TEST_F(CreateOpenTest, ShortDefinitionIsRefused) {
  PositionBlock block{};
  auto d = ArticleDefinition();
  auto key = FileName("SHORT");
  // Both the stated length and the buffer's real size count: 31 is too short although the buffer
  // is larger, and 400 does not help when only 20 bytes are there.
  uint16_t length = 31;
  EXPECT_EQ(store_.Request(kOpCreate, block, d, length, key, 0), kStatusDataBufferShort);
  length = 400;  // stated, but the buffer holds less than a definition
  EXPECT_EQ(store_.Request(kOpCreate, block, std::span(d).first(20), length, key, 0),
            kStatusDataBufferShort);
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("SHORT")));
}

TEST_F(CreateOpenTest, CreatedFileIsEmptyAndKeepsItsDefinition) {
  PositionBlock block{};
  CreateAndOpen(block);
  EXPECT_EQ(Get(kOpGetFirst, block).status, kStatusEndOfFile);
  EXPECT_EQ(Get(kOpGetLast, block).status, kStatusEndOfFile);
  EXPECT_EQ(Simple(kOpClose, block), kStatusOk);

  sqlite3* db;
  // Looks at the file with SQLite directly, after the store has closed it, to check what is stored
  // rather than what the store reports.
  ASSERT_EQ(sqlite3_open_v2((dir_.Sub("FILE.XTR")).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* s;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT format_version, record_length, page_size, key_position, "
                               "key_length, key_flags, key_type FROM file_spec",
                               -1, &s, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // In the order of the columns in the SELECT above.
  int expected[] = {1, 111, 1024, 5, 8, 0x0100, 2};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(sqlite3_column_int(s, i), expected[i]) << i;
  sqlite3_finalize(s);
  // Write-ahead logging is recorded in the database file, so a new connection reports it without
  // having set it.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_F(CreateOpenTest, CreateNeverReplaces) {
  PositionBlock block{};
  CreateAndOpen(block);
  ASSERT_EQ(Insert(block, 1), kStatusOk);
  EXPECT_EQ(Create("FILE.XTR"), kStatusFileExists);
  EXPECT_EQ(Create("file.xtr"), kStatusFileExists);  // names are case-blind
  // The record inserted before the two refused creates is still there, so neither touched the
  // file's contents.
  EXPECT_EQ(Keys(block), std::vector<double>{1});

  std::ofstream(dir_.Sub("PLAIN.TXT")) << "not ours";
  EXPECT_EQ(Create("PLAIN.TXT"), kStatusFileExists);
  // A log left by a removed file of that name would be replayed into a new one.
  std::ofstream(dir_.Sub("GONE.XTR-wal")) << "stale";
  EXPECT_EQ(Create("GONE.XTR"), kStatusFileExists);
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("GONE.XTR")));
}

TEST_F(CreateOpenTest, FileNames) {
  std::filesystem::create_directory(dir_.Sub("DATA"));
  EXPECT_EQ(Create("data\\d36_aart.xtr"), kStatusOk);
  // The existing folder DATA is found for "data", while the new file keeps the case it was written
  // with.
  EXPECT_TRUE(std::filesystem::exists(dir_.Sub("DATA/d36_aart.xtr")));
  PositionBlock block{};
  EXPECT_EQ(Open(block, "C:DATA\\D36_AART.XTR"), kStatusOk);
  EXPECT_EQ(Simple(kOpClose, block), kStatusOk);

  struct Case {
    const char* name;
    int16_t status;
  } cases[] = {
      {"", kStatusInvalidFileName},           {"C:", kStatusInvalidFileName},
      {"DATA\\", kStatusInvalidFileName},     {"A\\\\B", kStatusInvalidFileName},
      {"A*.XTR", kStatusInvalidFileName},     {"A?.XTR", kStatusInvalidFileName},
      {"DATA/X.XTR", kStatusInvalidFileName}, {"A:B:C", kStatusInvalidFileName},
      {"TAB\t.XTR", kStatusInvalidFileName},  {"NODIR\\X.XTR", kStatusFileNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Create(c.name), c.status) << c.name;
    // Open judges a name as create does; a valid name in a folder that does not exist is simply
    // not found.
    int16_t open_status =
        c.status == kStatusInvalidFileName ? kStatusInvalidFileName : kStatusFileNotFound;
    EXPECT_EQ(Open(block, c.name), open_status) << c.name;
  }
  // A name that fills the buffer without a zero ends with the buffer.
  std::array<uint8_t, 6> key = {'A', 'B', 'C', 'D', 'E', 'F'};
  auto d = ArticleDefinition();
  uint16_t length = 400;
  EXPECT_EQ(store_.Request(kOpCreate, block, d, length, key, 0), kStatusOk);
  EXPECT_TRUE(std::filesystem::exists(dir_.Sub("ABCDEF")));
}

TEST_F(CreateOpenTest, OpenRefusesWhatIsNotOurs) {
  PositionBlock block{};
  EXPECT_EQ(Open(block, "MISSING.XTR"), kStatusFileNotFound);

  std::ofstream(dir_.Sub("TEXT.XTR")) << "This is not a database, just some text of no use.";
  EXPECT_EQ(Open(block, "TEXT.XTR"), kStatusNotARecordFile);
  std::ofstream(dir_.Sub("EMPTY.XTR"));
  EXPECT_EQ(Open(block, "EMPTY.XTR"), kStatusNotARecordFile);
  std::filesystem::create_directory(dir_.Sub("FOLDER"));
  EXPECT_EQ(Open(block, "FOLDER"), kStatusNotARecordFile);

  // Starts from a file the store made itself, so the SQL is the only reason for the refusal. The
  // connection is closed before the file is opened by the store.
  auto with_sql = [&](const std::string& name, const char* sql) {
    ASSERT_EQ(Create(name), kStatusOk);
    sqlite3* db;
    ASSERT_EQ(sqlite3_open((dir_.Sub(name)).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  };
  // The store writes format version 1, so 2 stands for a format it does not know.
  with_sql("NEWER.XTR", "UPDATE file_spec SET format_version = 2");
  with_sql("TWOSPEC.XTR", "INSERT INTO file_spec SELECT * FROM file_spec");
  with_sql("BADSPEC.XTR", "UPDATE file_spec SET key_length = 4");
  with_sql("TRIGGER.XTR",
           "CREATE TRIGGER t AFTER INSERT ON records BEGIN DELETE FROM records; END");
  with_sql("OTHER.XTR", "DROP TABLE records; CREATE TABLE records (key REAL, data BLOB)");
  for (const char* name : {"NEWER.XTR", "TWOSPEC.XTR", "BADSPEC.XTR", "TRIGGER.XTR", "OTHER.XTR"})
    EXPECT_EQ(Open(block, name), kStatusNotARecordFile) << name;

  // Nothing was left open by the refusals.
  EXPECT_EQ(Get(kOpGetFirst, block).status, kStatusFileNotOpen);
}

TEST_F(CreateOpenTest, OpenModes) {
  PositionBlock block{};
  CreateAndOpen(block);
  ASSERT_EQ(Insert(block, 7), kStatusOk);
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);

  EXPECT_EQ(Open(block, "FILE.XTR", 5), kStatusInvalidOperation);
  EXPECT_EQ(Open(block, "FILE.XTR", -1), kStatusInvalidOperation);

  // Mode -2 opens for reading only: each kind of change below is denied, while reads go on
  // working.
  ASSERT_EQ(Open(block, "FILE.XTR", -2), kStatusOk);
  // Puts the handle on record 7, so the update and the delete are denied for the mode and not for
  // want of a current record.
  Read r = Get(kOpGetEqual, block, 7);
  ASSERT_EQ(r.status, kStatusOk);
  EXPECT_EQ(Insert(block, 8), kStatusAccessDenied);
  EXPECT_EQ(Write(kOpUpdate, block, r.record), kStatusAccessDenied);
  EXPECT_EQ(Simple(kOpDelete, block), kStatusAccessDenied);
  EXPECT_EQ(Simple(kOpBeginTransaction, block), kStatusAccessDenied);
  // A locking read is still granted here, because the file itself can be written; the Permissions
  // test shows the denial when it cannot.
  EXPECT_EQ(Get(kOpGetEqual + kLockBias, block, 7).status, kStatusOk);
  EXPECT_EQ(Keys(block), std::vector<double>{7});
}

TEST_F(CreateOpenTest, PositionBlockMustNameAnOpenHandle) {
  PositionBlock block{};
  EXPECT_EQ(Get(kOpGetFirst, block).status, kStatusFileNotOpen);
  EXPECT_EQ(Simple(kOpClose, block), kStatusFileNotOpen);
  EXPECT_EQ(Insert(block, 1), kStatusFileNotOpen);

  CreateAndOpen(block);
  // Opening over a block in use would lose its handle.
  EXPECT_EQ(Open(block, "FILE.XTR"), kStatusInvalidOperation);
  // Copies the bytes only. Once the handle is closed through the original, the copy must stop
  // working as well.
  PositionBlock copy = block;
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  EXPECT_EQ(Simple(kOpClose, block), kStatusFileNotOpen);
  EXPECT_EQ(Get(kOpGetFirst, copy).status, kStatusFileNotOpen);

  // The slot is used again; the stale copy still names nothing.
  PositionBlock other{};
  ASSERT_EQ(Open(other, "FILE.XTR"), kStatusOk);
  EXPECT_EQ(Get(kOpGetFirst, copy).status, kStatusFileNotOpen);
  PositionBlock damaged = other;
  // One flipped bit is enough for the block to be rejected; the intact block is used afterwards to
  // show that the handle did not suffer.
  damaged[0] ^= 1;
  EXPECT_EQ(Get(kOpGetFirst, damaged).status, kStatusFileNotOpen);
  EXPECT_EQ(Get(kOpGetFirst, other).status, kStatusEndOfFile);
  // A block shorter than 128 bytes names nothing.
  uint16_t length = kRecordLength;
  Record record{};
  std::array<uint8_t, 8> key{};
  EXPECT_EQ(store_.Request(kOpGetFirst, std::span(other).first(100), record, length, key, 0),
            kStatusFileNotOpen);
}

TEST_F(CreateOpenTest, SeveralFilesAndHandlesAtOnce) {
  PositionBlock a{}, b{}, a2{};
  CreateAndOpen(a, "A.XTR");
  CreateAndOpen(b, "B.XTR");
  ASSERT_EQ(Open(a2, "A.XTR"), kStatusOk);
  ASSERT_EQ(Insert(a, 1), kStatusOk);
  ASSERT_EQ(Insert(b, 2), kStatusOk);
  EXPECT_EQ(Keys(a2), std::vector<double>{1});
  EXPECT_EQ(Keys(b), std::vector<double>{2});
  ASSERT_EQ(Simple(kOpClose, a), kStatusOk);
  ASSERT_EQ(Insert(a2, 3), kStatusOk);  // the other handle on A goes on
  EXPECT_EQ(Keys(a2), (std::vector<double>{1, 3}));
}

// Permission checks do not apply to root: the attempt runs in a child that
// has given root up.
int AsUnprivileged(const std::function<int()>& attempt) {
  // Without root the checks already apply, so the attempt runs in this process and no child is
  // needed.
  if (geteuid() != 0) return attempt();
  return RunInChild([&] {
    // The group goes first: once the user is no longer root, the process may not change its group.
    // If either fails, 255 is returned and the attempt does not run with root's rights.
    if (setgid(65534) != 0 || setuid(65534) != 0) return 255;
    return attempt();
  });
}

TEST_F(CreateOpenTest, Permissions) {
  // Lets the unprivileged child work in the test's folder, so a denial below comes from the modes
  // set on the single files and on RO.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  for (const char* name : {"LOCKED.XTR", "HIDDEN.XTR"}) {
    PositionBlock block{};
    CreateAndOpen(block, name);
    ASSERT_EQ(Insert(block, 1), kStatusOk);
    ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  }
  std::filesystem::create_directory(dir_.Sub("RO"));
  ASSERT_EQ(Create("RO\\FILE.XTR"), kStatusOk);
  // The file may be written by everyone, which leaves the folder as the only reason for the denied
  // open.
  ASSERT_EQ(chmod((dir_.Sub("RO/FILE.XTR")).c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir_.Sub("RO")).c_str(), 0555), 0);  // no room for the log
  ASSERT_EQ(chmod((dir_.Sub("LOCKED.XTR")).c_str(), 0444), 0);
  ASSERT_EQ(chmod((dir_.Sub("HIDDEN.XTR")).c_str(), 0000), 0);
  // The status of a failed open; after a read-only open, 0 when a read
  // works while an insert and a locking read (which needs a descriptor open
  // for writing) are denied, else 1.
  auto attempt = [&](const char* name, int8_t mode) {
    return AsUnprivileged([&] {
      // The child opens through a store of its own, so the files are opened with its reduced
      // rights and no handle of the fixture's store is involved.
      RecordStore store(dir_.path());
      PositionBlock block{};
      int status = Open(block, name, mode, &store);
      if (status != kStatusOk) return status;
      bool as_expected =
          Get(kOpGetFirst, block, 0, &store).status == kStatusOk &&
          Write(kOpInsert, block, MakeRecord(2), &store) == kStatusAccessDenied &&
          Get(kOpGetFirst + kLockBias, block, 0, &store).status == kStatusAccessDenied;
      return as_expected ? 0 : 1;
    });
  };
  EXPECT_EQ(attempt("LOCKED.XTR", 0), kStatusAccessDenied);
  // Mode 0444 allows the read-only open and its reads; mode 0000 on HIDDEN.XTR denies both open
  // modes.
  EXPECT_EQ(attempt("LOCKED.XTR", -2), 0);
  EXPECT_EQ(attempt("HIDDEN.XTR", -2), kStatusAccessDenied);
  EXPECT_EQ(attempt("HIDDEN.XTR", 0), kStatusAccessDenied);
  EXPECT_EQ(attempt("RO\\FILE.XTR", 0), kStatusAccessDenied);
  EXPECT_EQ(AsUnprivileged([&] {
              RecordStore store(dir_.path());
              return Create("RO\\NEW.XTR", ArticleDefinition(), &store);
            }),
            kStatusAccessDenied);
  chmod((dir_.Sub("RO")).c_str(), 0755);  // so that the folder can be removed
}

}  // namespace
}  // namespace arpk::testing
