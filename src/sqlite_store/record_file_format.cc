// Creating and recognising record files; see record_file_format.h.
#include "sqlite_store/record_file_format.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "sqlite_store/file_placement.h"
#include "sqlite_store/record_locks.h"
#include "sqlite_store/side_files.h"
#include "sqlite_store/store_errors.h"

namespace arpk {
namespace {

constexpr std::string_view kCreateFileSpec =
    "CREATE TABLE file_spec (format_version INTEGER NOT NULL, record_length INTEGER NOT NULL, "
    "page_size INTEGER NOT NULL, key_count INTEGER NOT NULL, file_flags INTEGER NOT NULL, "
    "key_position INTEGER NOT NULL, key_length INTEGER NOT NULL, key_flags INTEGER NOT NULL, "
    "key_type INTEGER NOT NULL, null_value INTEGER NOT NULL)";
constexpr std::string_view kCreateRecords =
    "CREATE TABLE records (key REAL PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID";
constexpr std::string_view kInsertFileSpec =
    "INSERT INTO file_spec VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
constexpr std::string_view kSelectFileSpec =
    "SELECT format_version, record_length, page_size, key_count, file_flags, key_position, "
    "key_length, key_flags, key_type, null_value FROM file_spec";
constexpr std::string_view kSelectSchema = "SELECT type, name, sql FROM sqlite_schema";
// The stored length of the first and of the last record in key order (NULL
// for an empty file): two descents of the key's tree, however large the
// file.
constexpr std::string_view kSelectEndLengths =
    "SELECT (SELECT length(CAST(data AS BLOB)) FROM records ORDER BY key LIMIT 1), "
    "(SELECT length(CAST(data AS BLOB)) FROM records ORDER BY key DESC LIMIT 1)";

StoreStatus WriteSchema(SqliteDatabase& db, const FileSpec& creation) {
  int rc = db.Execute("PRAGMA journal_mode=WAL");
  if (rc == SQLITE_OK) rc = db.Execute("PRAGMA synchronous=FULL");
  if (rc == SQLITE_OK) rc = db.Execute("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = db.Execute(kCreateFileSpec);
  if (rc == SQLITE_OK) rc = db.Execute(kCreateRecords);
  if (rc == SQLITE_OK) {
    SqliteStatement insert;
    rc = insert.Prepare(db.get(), kInsertFileSpec);
    const int64_t values[] = {kFormatVersion,      creation.record_length, creation.page_size,
                              creation.key_count,  creation.file_flags,    creation.key_position,
                              creation.key_length, creation.key_flags,     creation.key_type,
                              creation.null_value};
    for (int i = 0; rc == SQLITE_OK && i < 10; ++i) rc = insert.BindInt(i + 1, values[i]);
    if (rc == SQLITE_OK) rc = insert.Run();
  }
  if (rc == SQLITE_OK) rc = db.Execute("COMMIT");
  return StatusFromSqlite(rc);
}

// Our two tables exactly as we make them, and nothing that runs code.
StoreStatus CheckSchema(SqliteDatabase& db) {
  SqliteStatement schema;
  int rc = schema.Prepare(db.get(), kSelectSchema);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  bool has_spec = false, has_records = false;
  while ((rc = schema.Step()) == SQLITE_ROW) {
    std::string_view type = schema.ColumnText(0), name = schema.ColumnText(1),
                     sql = schema.ColumnText(2);
    if (type == "trigger" || type == "view") return kStatusNotARecordFile;
    if (type != "table") continue;
    if (name == "file_spec") {
      if (sql != kCreateFileSpec) return kStatusNotARecordFile;
      has_spec = true;
    } else if (name == "records") {
      if (sql != kCreateRecords) return kStatusNotARecordFile;
      has_records = true;
    }
  }
  if (rc != SQLITE_DONE) return StatusFromSqlite(rc);
  return has_spec && has_records ? kStatusOk : kStatusNotARecordFile;
}

StoreStatus ReadFileSpec(SqliteDatabase& db, FileSpec& creation) {
  SqliteStatement select;
  int rc = select.Prepare(db.get(), kSelectFileSpec);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  rc = select.Step();
  if (rc == SQLITE_DONE) return kStatusNotARecordFile;
  if (rc != SQLITE_ROW) return StatusFromSqlite(rc);
  int64_t values[10];
  for (int i = 0; i < 10; ++i) {
    if (select.ColumnType(i) != SQLITE_INTEGER) return kStatusNotARecordFile;
    values[i] = select.ColumnInt(i);
    if (values[i] < 0 || values[i] > 0xFFFF) return kStatusNotARecordFile;
  }
  if (select.Step() != SQLITE_DONE) return kStatusNotARecordFile;  // one row only
  if (values[0] < 1 || values[0] > kFormatVersion) return kStatusNotARecordFile;
  creation.record_length = static_cast<uint16_t>(values[1]);
  creation.page_size = static_cast<uint16_t>(values[2]);
  creation.key_count = static_cast<uint16_t>(values[3]);
  creation.file_flags = static_cast<uint16_t>(values[4]);
  creation.key_position = static_cast<uint16_t>(values[5]);
  creation.key_length = static_cast<uint16_t>(values[6]);
  creation.key_flags = static_cast<uint16_t>(values[7]);
  creation.key_type = static_cast<uint8_t>(values[8]);
  creation.null_value = static_cast<uint8_t>(values[9]);
  return CheckFileSpec(creation) == kStatusOk ? kStatusOk : kStatusNotARecordFile;
}

// A file whose first or last record is not as long as its definition says
// has been damaged (kStatusIoError). Records in between are checked as
// they are read; checking them all here would read the whole file.
StoreStatus CheckEndRecords(SqliteDatabase& db, const FileSpec& creation) {
  SqliteStatement select;
  int rc = select.Prepare(db.get(), kSelectEndLengths);
  if (rc == SQLITE_OK) rc = select.Step();
  if (rc != SQLITE_ROW) return StatusFromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  for (int i = 0; i < 2; ++i) {
    if (select.ColumnType(i) != SQLITE_NULL && select.ColumnInt(i) != creation.record_length)
      return kStatusIoError;
  }
  return kStatusOk;
}

// A write-ahead log of that name that holds anything, or a log or index
// that is not a plain file. A log with frames would be replayed into a new
// file of the name. An empty log and the index (what a reader that had a
// removed file open read-only leaves, as it may not remove them) are no
// obstacle and are left where they are: they may just as well belong to a
// file of that name another process has placed and opened meanwhile.
// SQLite makes the index anew when the first connection opens the file.
bool LogInTheWay(const std::string& path) {
  struct stat st;
  if (lstat((path + "-wal").c_str(), &st) == 0 && !(S_ISREG(st.st_mode) && st.st_size == 0))
    return true;
  return lstat((path + "-shm").c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Writes the schema into the empty file `name` and closes it with
// everything in the database file itself: the log checkpointed and gone.
StoreStatus BuildRecordFile(const std::string& name, const FileSpec& creation) {
  StoreStatus status;
  {
    SqliteDatabase db;
    int rc = db.Open(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    status = rc == SQLITE_OK ? WriteSchema(db, creation) : StatusFromSqlite(rc);
    if (status == kStatusOk) {
      rc =
          sqlite3_wal_checkpoint_v2(db.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      status = StatusFromSqlite(rc);
    }
  }
  // The last connection to close removes the log.
  if (status == kStatusOk && LogLeftBehind(name)) status = kStatusIoError;
  return status;
}

}  // namespace

StoreResult<void> BuildUnplacedRecordFile(const std::string& path, const FileSpec& creation,
                                          TemporaryFile& temporary) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    std::string why;
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0)
      why = path + " is a symbolic link to nothing";
    return StoreFailure{kStatusFileExists, std::move(why)};
  }
  if (errno != ENOENT) return StatusFromErrno(errno);
  if (LogInTheWay(path)) {
    std::string why = SideFileNotPlain(path);
    if (why.empty())
      why = path +
            "-wal holds the log of a file that is no longer there; remove it "
            "only if that file is gone for good";
    return StoreFailure{kStatusFileExists, std::move(why)};
  }
  StoreStatus status = temporary.Make();
  if (status == kStatusOk) status = BuildRecordFile(temporary.name(), creation);
  if (status == kStatusOk) return {};
  return StoreFailure{
      status, temporary.name().empty() ? std::string() : SideFileNotPlain(temporary.name())};
}

StoreResult<MadeFile> CreateRecordFile(const std::string& path, const FileSpec& creation) {
  // Built apart and placed whole: no one ever sees the file half made, and
  // of two processes creating it at once exactly one places it.
  TemporaryFile temporary(path);
  StoreResult<void> built = BuildUnplacedRecordFile(path, creation, temporary);
  if (!built.ok()) return std::move(built).TakeFailure();
  MadeFile placed;
  StoreStatus status = temporary.Place(placed.device, placed.inode);
  if (status != kStatusOk) return status;
  return placed;
}

StoreStatus PrepareRecordFile(SqliteDatabase& db, bool read_only, FileSpec& creation) {
  sqlite3* handle = db.get();
  // SQLite's wait for another handle's commit, in the store's steps: a
  // pending signal ends it.
  sqlite3_busy_handler(
      handle,
      [](void*, int tries) { return PauseWhileBusy(tries * kBusyStepMilliseconds) ? 1 : 0; },
      nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

  StoreStatus status = CheckSchema(db);
  if (status != kStatusOk) return status;
  status = ReadFileSpec(db, creation);
  if (status == kStatusOk) status = CheckEndRecords(db, creation);
  if (status != kStatusOk) return status;
  int rc = db.Execute("PRAGMA synchronous=FULL");
  if (rc == SQLITE_OK && !read_only) rc = db.Execute("PRAGMA journal_mode=WAL");
  return StatusFromSqlite(rc);
}

}  // namespace arpk
