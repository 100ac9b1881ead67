// What the local store says, word for word, about the side file or the
// name that stopped an open or a create (FailureReason, which the programs
// show beside the status), and that the next request forgets it.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

// Overwrites `bytes` at `offset` of the file `path`.
void Patch(const std::string& path, std::streamoff offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The 32-byte header of a write-ahead log of pages of `page_size` bytes.
std::string LogHeader(uint32_t page_size) {
  std::string header(32, '\0');
  const uint32_t words[] = {0x377f0682, 3007000, page_size};
  for (int w = 0; w < 3; ++w)
    for (int b = 0; b < 4; ++b) header[w * 4 + b] = static_cast<char>(words[w] >> (24 - 8 * b));
  return header;
}

// The log, with frames, of another database of the same page size, as a
// crash in the middle of its writes would leave it, copied to `to`.
void LeaveForeignLog(const std::string& scratch, const std::string& to) {
  const std::string other = scratch + "/other.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                         "CREATE TABLE t (x BLOB); INSERT INTO t VALUES (randomblob(5000))",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  fs::copy_file(other + "-wal", to);
  sqlite3_close_v2(db);
}

class FailureReasonTest : public StoreTest {
 protected:
  std::string path() const { return dir_.Sub("FILE.XTR"); }
  TempDir scratch_;
};

TEST_F(FailureReasonTest, ARefusedOpenOrCreateSaysWhichFileAndWhy) {
  struct Case {
    const char* name;
    bool create;  // else open the file, made fresh first
    std::function<void(const std::string&)> arrange;
    StoreStatus status;
    std::string reason;  // with @ for the file's path
  };
  const std::string kHeaderBytes18And19 = "\x01\x01";  // rollback-journal mode
  Case cases[] = {
      {"a linked log", false,
       [](const std::string& p) { fs::create_symlink("/nowhere", p + "-wal"); }, kStatusIoError,
       "@-wal is a symbolic link, not a file of SQLite's own beside @"},
      {"a journal beside a logged file", false,
       [](const std::string& p) { std::ofstream(p + "-journal") << "x"; }, kStatusIoError,
       "@-journal is a rollback journal beside a file kept with a write-ahead log: it is not "
       "that file's"},
      {"a log of other pages", false,
       [](const std::string& p) { std::ofstream(p + "-wal") << LogHeader(512); }, kStatusIoError,
       "@-wal is a write-ahead log of pages of another size than those of @: it is not "
       "that file's"},
      {"a log beside a journalled file", false,
       [&](const std::string& p) {
         Patch(p, 18, kHeaderBytes18And19);
         std::ofstream(p + "-wal") << LogHeader(4096);
       },
       kStatusIoError,
       "@-wal is a write-ahead log beside a file kept with a rollback journal: it is not "
       "that file's"},
      {"a journal of other pages", false,
       [&](const std::string& p) {
         Patch(p, 18, kHeaderBytes18And19);
         std::ofstream(p + "-journal") << std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) +
                                              std::string(16, '\0') +
                                              std::string("\x00\x00\x02\x00", 4);
       },
       kStatusIoError,
       "@-journal is a rollback journal of pages of another size than those of @: it is "
       "not that file's"},
      {"another database's log", false,
       [&](const std::string& p) { LeaveForeignLog(scratch_.path(), p + "-wal"); }, kStatusIoError,
       "@-wal holds pages that do not fit the file: it is not that file's log"},
      {"no file: nothing to say", false, [](const std::string& p) { fs::remove(p); },
       kStatusFileNotFound, ""},
      {"a link to nothing", true, [](const std::string& p) { fs::create_symlink("/nowhere", p); },
       kStatusFileExists, "@ is a symbolic link to nothing"},
      {"a log of a file gone", true,
       [](const std::string& p) { std::ofstream(p + "-wal") << "frames"; }, kStatusFileExists,
       "@-wal holds the log of a file that is no longer there; remove it only if that file is "
       "gone for good"},
      {"an index that is a folder", true,
       [](const std::string& p) { fs::create_directory(p + "-shm"); }, kStatusFileExists,
       "@-shm is a folder, not a file of SQLite's own beside @"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove_all(path() + suffix);
    fs::remove(scratch_.Sub("other.db"));
    fs::remove(scratch_.Sub("other.db-wal"));
    if (!c.create) {
      ASSERT_EQ(Create("FILE.XTR"), kStatusOk);
    }
    c.arrange(path());
    PositionBlock block{};
    EXPECT_EQ(c.create ? Create("FILE.XTR") : Open(block, "FILE.XTR"), c.status);
    std::string reason;
    for (char ch : c.reason) reason += ch == '@' ? path() : std::string(1, ch);
    EXPECT_EQ(store_.FailureReason(), reason);
  }

  // A request that succeeds has nothing to say.
  PositionBlock block{};
  ASSERT_EQ(Create("OTHER.XTR"), kStatusOk);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove_all(path() + suffix);
  fs::create_symlink("/nowhere", path());
  ASSERT_EQ(Create("FILE.XTR"), kStatusFileExists);
  ASSERT_NE(store_.FailureReason(), "");
  ASSERT_EQ(Open(block, "OTHER.XTR"), kStatusOk);
  EXPECT_EQ(store_.FailureReason(), "");
}

}  // namespace
}  // namespace arpk::testing
