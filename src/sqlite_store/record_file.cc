// An open handle on a record file; see record_file.h.
#include "sqlite_store/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "record_manager/record_cursor_impl.h"
#include "sqlite_store/record_file_format.h"
#include "sqlite_store/side_files.h"
#include "sqlite_store/store_errors.h"

namespace arpk {

static_assert(CursorRows<RecordFile>);

namespace {

// A write outside a transaction folds the log into the file once it holds
// this many pages (SQLite's own default).
constexpr int kFoldPages = 1000;

// `path` as an SQLite URI naming a file that does not change while it is
// open: no locks taken, no log or index looked for or made.
std::string UnchangingFileUri(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[c & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// Whether this process may make files in the folder of `path`.
bool FolderWritable(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A reader of another user leaves the empty log and the index it made,
// which a writer may not write (SQLite would then answer every write
// with "read-only"). While no connection has the file open (no one holds
// SQLite's lock bytes), the index holds nothing that is not in the log
// and an empty log nothing at all: both are removed, and SQLite makes them
// anew, this writer's. A log with frames is another writer's and stays;
// the failure's reason then names it.
StoreResult<void> RenewSideFilesOfOthers(const std::string& path,
                                         const LockDescriptor& descriptor) {
  const std::string log = path + "-wal", index = path + "-shm";
  auto foreign = [](const std::string& side) {
    struct stat st;
    return lstat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           faccessat(AT_FDCWD, side.c_str(), R_OK | W_OK, AT_EACCESS) != 0;
  };
  if (!foreign(log) && !foreign(index)) return {};
  if (!TakeSqliteBytesExclusive(descriptor)) return {};  // in use: SQLite answers
  struct stat st;
  StoreResult<void> renewed;
  if (lstat(log.c_str(), &st) == 0 && st.st_size > 0 && foreign(log)) {
    renewed = StoreFailure{kStatusAccessDenied,
                           log + " holds changes and may not be written by this user"};
  } else {
    unlink(index.c_str());
    if (foreign(log)) unlink(log.c_str());
  }
  DropSqliteBytes(descriptor);
  return renewed;
}

// Whether the file at `path`, read alone, is a record file.
bool RecordFileAlone(const std::string& path) {
  SqliteDatabase db;
  FileSpec creation;
  return db.Open(UnchangingFileUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI) == SQLITE_OK &&
         PrepareRecordFile(db, true, creation) == kStatusOk;
}

}  // namespace

RecordFile::RecordFile(LockDescriptors& descriptors, const LockDescriptor& descriptor,
                       bool read_only)
    : descriptors_(descriptors),
      descriptor_(descriptor),
      read_only_(read_only),
      locks_(descriptor) {}

RecordFile::~RecordFile() {
  EndLive();
  if (db_.get() != nullptr && !sqlite3_get_autocommit(db_.get())) rollback_.Run();
  for (SqliteStatement* s : {&equal_, &after_, &before_, &first_, &last_, &insert_, &update_,
                             &delete_, &count_, &begin_, &commit_, &rollback_})
    s->Finalize();
  // The last connection to close folds the log into the file and removes
  // it with its index: a writer, once the file has been seen to be a
  // record file through the log; a reader only a log it made that is
  // still empty, which folds nothing.
  struct stat log;
  if (fold_on_close_ ||
      (remove_own_log_ && stat((path_ + "-wal").c_str(), &log) == 0 && log.st_size == 0))
    sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  db_.Close();
  if (holds_sqlite_bytes_) DropSqliteBytes(descriptor_);
  locks_.Unlock();
  // Last: the descriptor may close only once SQLite has let go of the file.
  descriptors_.Release(descriptor_);
}

StoreResult<std::unique_ptr<RecordFile>> RecordFile::Open(const std::string& path, bool read_only,
                                                          LockDescriptors& descriptors) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kStatusNotARecordFile;
  LockDescriptor descriptor;
  StoreStatus status = descriptors.Acquire(path, !read_only, descriptor);
  if (status != kStatusOk) return status;
  std::unique_ptr<RecordFile> file(new RecordFile(descriptors, descriptor, read_only));
  file->path_ = path;

  if (!read_only) {
    StoreResult<void> renewed = RenewSideFilesOfOthers(path, descriptor);
    if (!renewed.ok()) return std::move(renewed).TakeFailure();
  }
  StoreResult<SideFiles> checked = CheckSideFiles(path, descriptor.fd);
  if (!checked.ok()) return std::move(checked).TakeFailure();
  const SideFiles& side = *checked;
  // How a reader reads. One that may write the file and its folder (kept
  // from writing by the handle and by SQLite's query-only setting) takes
  // part in the log as any connection does, and a log and index it made
  // go again with it when it is the last to close, never folding a log
  // into the file. One that may not would leave a log and index that a
  // writer cannot use: it reads through those that are there, or, with no
  // log there, the file alone, holding the lock an open connection holds
  // so that no writer folds its log into the file at its close meanwhile.
  // A file in rollback-journal mode is read as SQLite reads it.
  enum class Way { kWriter, kTakingPart, kThroughTheirs, kAlone } way = Way::kWriter;
  if (read_only) {
    if (side.rollback_mode)
      way = Way::kThroughTheirs;
    else if (descriptor.can_lock && FolderWritable(path))
      way = Way::kTakingPart;
    else
      way = side.log_present ? Way::kThroughTheirs : Way::kAlone;
  }
  if (way == Way::kAlone) {
    status = HoldSqliteBytesShared(descriptor);
    if (status != kStatusOk) return status;
    file->holds_sqlite_bytes_ = true;
  }
  int rc = way == Way::kAlone
               ? file->db_.Open(UnchangingFileUri(path),
                                SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX)
           : way == Way::kThroughTheirs
               ? file->db_.Open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX)
               : file->db_.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  sqlite3* db = file->db_.get();
  // SQLite opens a file it may not write read-only without saying so.
  if (!read_only && sqlite3_db_readonly(db, "main") == 1) return kStatusAccessDenied;
  // Nothing of a log goes into the file before the file has been seen to
  // be a record file through it (a log of another database would
  // overwrite it), and a reader never folds one in.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (way == Way::kTakingPart) {
    rc = file->db_.Execute("PRAGMA query_only=1");
    if (rc != SQLITE_OK) return StatusFromSqlite(rc);
    file->remove_own_log_ = !side.log_present && !side.index_present;
  }
  status = PrepareRecordFile(file->db_, read_only, file->spec_);
  if (status != kStatusOk) {
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK) {
      return StoreFailure{status,
                          path +
                              "-journal holds a change that was never finished; a program that may "
                              "write the file must roll it back first"};
    }
    if (side.log_has_frames && RecordFileAlone(path)) {
      return StoreFailure{
          kStatusIoError,
          path + "-wal holds pages that do not fit the file: it is not that file's log"};
    }
    return status;
  }
  status = file->PrepareStatements();
  if (status != kStatusOk) return status;
  file->fold_on_close_ = !read_only;
  return file;
}

StoreStatus RecordFile::PrepareStatements() {
  struct {
    SqliteStatement& statement;
    const char* sql;
  } statements[] = {
      {equal_, "SELECT key, data FROM records WHERE key = ?1"},
      {after_, "SELECT key, data FROM records WHERE key > ?1 ORDER BY key"},
      {before_, "SELECT key, data FROM records WHERE key < ?1 ORDER BY key DESC"},
      {first_, "SELECT key, data FROM records ORDER BY key"},
      {last_, "SELECT key, data FROM records ORDER BY key DESC"},
      {insert_, "INSERT INTO records (key, data) VALUES (?1, ?2)"},
      {update_, "UPDATE records SET data = ?2 WHERE key = ?1"},
      {delete_, "DELETE FROM records WHERE key = ?1"},
      {count_, "SELECT count(*) FROM records"},
      {begin_, "BEGIN IMMEDIATE"},
      {commit_, "COMMIT"},
      {rollback_, "ROLLBACK"},
  };
  for (auto& s : statements) {
    int rc = s.statement.Prepare(db_.get(), s.sql);
    if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  }
  return kStatusOk;
}

double RecordFile::KeyOf(const uint8_t* record) const { return spec_.KeyOf(record); }

void RecordFile::EndLive() {
  if (live_ != nullptr) live_->Reset();
  live_ = nullptr;
}

// Reads ------------------------------------------------------------------

SqliteStatement& RecordFile::Search(ReadKind kind, double bound) {
  SqliteStatement* s = nullptr;
  switch (kind) {
    case ReadKind::kNext:
      if (live_ == &after_ || live_ == &first_) return *live_;
      s = &after_;
      break;
    case ReadKind::kPrevious:
      if (live_ == &before_ || live_ == &last_) return *live_;
      s = &before_;
      break;
    case ReadKind::kEqual:
      s = &equal_;
      break;
    case ReadKind::kLessThan:
      s = &before_;
      break;
    case ReadKind::kFirst:
      s = &first_;
      break;
    case ReadKind::kLast:
      s = &last_;
      break;
  }
  EndLive();
  if (s != &first_ && s != &last_) s->BindDouble(1, bound);
  live_ = s;
  return *s;
}

inline StoreStatus RecordFile::Read(ReadKind kind, double bound, uint8_t* key, uint8_t* record,
                                    double& row_key) {
  SqliteStatement& s = Search(kind, bound);
  int rc = s.Step();
  StoreStatus status;
  if (rc == SQLITE_ROW) {
    status = TakeRow(s, key, record, row_key);
    // An equal search has nothing to step on to.
    if (status == kStatusOk && kind != ReadKind::kEqual) return kStatusOk;
  } else if (rc == SQLITE_DONE) {
    status = kind == ReadKind::kEqual || kind == ReadKind::kLessThan ? kStatusKeyNotFound
                                                                     : kStatusEndOfFile;
  } else {
    status = StatusFromSqlite(rc);
  }
  EndLive();
  return status;
}

StoreStatus RecordFile::Find(ReadKind kind, double bound, const double* missed, double& found) {
  EndLive();  // a fresh search, not the walk's snapshot
  SqliteStatement& s = Search(kind, bound);
  int rc = s.Step();
  bool numeric_key = rc == SQLITE_ROW && s.ColumnType(0) == SQLITE_FLOAT;
  if (rc == SQLITE_ROW) found = s.ColumnDouble(0);
  EndLive();
  if (rc == SQLITE_DONE) return kind == ReadKind::kLessThan ? kStatusKeyNotFound : kStatusEndOfFile;
  if (rc != SQLITE_ROW) return StatusFromSqlite(rc);
  // A search that finds the very key the locked read just missed again is
  // no deletion but a damaged file: going round would never end.
  if (!numeric_key || (missed != nullptr && found == *missed)) return kStatusIoError;
  return kStatusOk;
}

StoreStatus RecordFile::TakeRow(const SqliteStatement& statement, uint8_t* key, uint8_t* record,
                                double& row_key) {
  // A row not as this store writes them (a key that is not a number, a
  // record of another length, a key the record does not hold): the file
  // has been damaged. The key's type is asked before any value is read,
  // which could convert it.
  const SqliteColumn key_column = statement.Column(0);
  if (key_column.Type() != SQLITE_FLOAT) return kStatusIoError;
  std::span<const uint8_t> data = statement.Column(1).Blob();
  row_key = key_column.Double();
  if (data.size() != spec_.record_length || !(KeyOf(data.data()) == row_key)) return kStatusIoError;
  std::memcpy(record, data.data(), data.size());
  std::memcpy(key, data.data() + spec_.key_offset(), kKeyLength);
  return kStatusOk;
}

// Writes -----------------------------------------------------------------

StoreStatus RecordFile::CheckWritable() const {
  if (read_only_) return kStatusAccessDenied;
  return lost_transaction_;
}

StoreStatus RecordFile::WriteFailed(int result_code) {
  StoreStatus status = StatusFromSqlite(result_code);
  if (in_transaction_ && sqlite3_get_autocommit(db_.get())) lost_transaction_ = status;
  return status;
}

StoreStatus RecordFile::InsertRow(double key, const uint8_t* record) {
  EndLive();
  insert_.BindDouble(1, key);
  insert_.BindBlob(2, {record, spec_.record_length});
  int rc = insert_.Run();
  return rc == SQLITE_OK ? kStatusOk : WriteFailed(rc);
}

StoreStatus RecordFile::UpdateRow(double key, const uint8_t* record, bool& found) {
  StoreStatus status = locks_.Claim(key);
  if (status != kStatusOk) return status;
  EndLive();
  update_.BindDouble(1, key);
  update_.BindBlob(2, {record, spec_.record_length});
  int rc = update_.Run();
  locks_.EndClaim();
  if (rc != SQLITE_OK) return WriteFailed(rc);
  found = sqlite3_changes(db_.get()) > 0;  // none: deleted through another handle
  return kStatusOk;
}

StoreStatus RecordFile::DeleteRow(double key, bool& found) {
  StoreStatus status = locks_.Claim(key);
  if (status != kStatusOk) return status;
  EndLive();
  delete_.BindDouble(1, key);
  int rc = delete_.Run();
  locks_.EndClaim();
  if (rc != SQLITE_OK) return WriteFailed(rc);
  found = sqlite3_changes(db_.get()) > 0;
  return kStatusOk;
}

StoreStatus RecordFile::CountRecords(uint32_t& count) {
  int rc = count_.Step();
  if (rc != SQLITE_ROW) {
    count_.Reset();
    return StatusFromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  }
  int64_t n = count_.ColumnInt(0);
  count_.Reset();
  count = static_cast<uint32_t>(std::min<int64_t>(n, UINT32_MAX));
  return kStatusOk;
}

// Transactions -----------------------------------------------------------

StoreStatus RecordFile::BeginTransaction() {
  if (read_only_) return kStatusAccessDenied;
  if (in_transaction_) return kStatusInvalidOperation;
  EndLive();
  int rc = begin_.Run();
  if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  // The commit of a transaction returns once it is durable in the log: the
  // log is folded into the file when the handle closes (or after a later
  // write of its own), not inside the commit, so that a caller learns at
  // once that everything is stored.
  sqlite3_wal_autocheckpoint(db_.get(), 0);
  in_transaction_ = true;
  lost_transaction_ = kStatusOk;
  return kStatusOk;
}

StoreStatus RecordFile::EndTransaction() {
  if (!in_transaction_) return kStatusInvalidOperation;
  if (lost_transaction_ != kStatusOk) {
    StoreStatus lost = lost_transaction_;
    LeaveTransaction();
    return lost;
  }
  EndLive();
  int rc = commit_.Run();
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_.get())) rollback_.Run();
  LeaveTransaction();
  return StatusFromSqlite(rc);
}

StoreStatus RecordFile::AbortTransaction() {
  if (!in_transaction_) return kStatusInvalidOperation;
  EndLive();
  if (!sqlite3_get_autocommit(db_.get())) rollback_.Run();
  LeaveTransaction();
  return kStatusOk;
}

void RecordFile::LeaveTransaction() {
  sqlite3_wal_autocheckpoint(db_.get(), kFoldPages);
  in_transaction_ = false;
  lost_transaction_ = kStatusOk;
}

// The cursor, compiled here with the reads above.
template class RecordCursor<RecordFile>;

}  // namespace arpk
