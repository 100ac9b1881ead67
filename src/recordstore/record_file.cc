// An open handle on a record file; see record_file.h.
#include "recordstore/record_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "recordstore/record_cursor_impl.h"
#include "recordstore/record_file_format.h"
#include "recordstore/store_errors.h"

namespace arpk {

// Runs a record file's reads, writes and transactions on one SQLite connection. The cursor
// template, instantiated at the end, works on the row operations defined here, each of which runs
// a statement prepared at opening and turns SQLite's result into a store status. At most one read
// statement is live at a time; a walk keeps stepping it, and writes, fresh searches and
// transaction calls end it first. Updates and deletes also claim the record's key around their
// statement.
static_assert(CursorRows<RecordFile>);

RecordFile::RecordFile(LockDescriptors& descriptors, const LockDescriptor& descriptor,
                       bool read_only)
    : descriptors_(descriptors),
      descriptor_(descriptor),
      read_only_(read_only),
      locks_(descriptor) {}

// Also runs for a handle whose opening failed halfway, hence the null test on the connection.
// Autocommit is off only inside a transaction, so a rollback is issued only when one is open.
// Statements are finalized before the connection closes, because SQLite does not fully close one
// that still has statements.
RecordFile::~RecordFile() {
  EndLive();
  if (db_.get() != nullptr && !sqlite3_get_autocommit(db_.get())) rollback_.Run();
  for (SqliteStatement* s : {&equal_, &after_, &before_, &first_, &last_, &insert_, &update_,
                             &delete_, &count_, &begin_, &commit_, &rollback_})
    s->Finalize();
  db_.Close();
  locks_.Unlock();
  // Last: the descriptor may close only once SQLite has let go of the file.
  descriptors_.Release(descriptor_);
}

StoreStatus RecordFile::Open(const std::string& path, bool read_only, LockDescriptors& descriptors,
                             std::unique_ptr<RecordFile>& out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kStatusNotARecordFile;
  LockDescriptor descriptor;
  StoreStatus status = descriptors.Acquire(path, !read_only, descriptor);
  if (status != kStatusOk) return status;
  // From here the handle owns the descriptor: each later return destroys the handle, which
  // releases it, unless the handle has been moved to `out`.
  std::unique_ptr<RecordFile> file(new RecordFile(descriptors, descriptor, read_only));

  // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use one handle at
  // the same time.
  int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = file->db_.Open(path, flags);
  if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  // SQLite opens a file it may not write read-only without saying so.
  if (!read_only && sqlite3_db_readonly(file->db_.get(), "main") == 1) return kStatusAccessDenied;
  status = PrepareRecordFile(file->db_, read_only, file->spec_);
  if (status == kStatusOk) status = file->PrepareStatements();
  if (status == kStatusOk) out = std::move(file);
  return status;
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
  // Preparing compiles each statement against the file's tables, so a missing table or column
  // fails the opening here and not a later request.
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
  // A walk goes on with the live statement when its order already fits. With keys 1, 2 and 3, a
  // kLessThan search for 3 stands on 2, and kPrevious then steps the same statement to 1, ignoring
  // `bound`; kNext instead starts `after_` from the bound it is given.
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
  // The reset must come before the bind: SQLite refuses to bind a statement that has been stepped
  // and not reset, as when one kLessThan search follows another.
  EndLive();
  if (s != &first_ && s != &last_) s->BindDouble(1, bound);
  live_ = s;
  return *s;
}

// On success the statement stays live on the row for the next step, except after kEqual. No row, a
// damaged row and an SQLite error all end it, so a failed read leaves no live statement behind.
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

// Looks up only which key a search would reach, without copying the record. `missed` is null on a
// first search; later it is the key whose locked read found nothing.
StoreStatus RecordFile::Find(ReadKind kind, double bound, const double* missed, double& found) {
  EndLive();  // a fresh search, not the walk's snapshot
  SqliteStatement& s = Search(kind, bound);
  int rc = s.Step();
  // The type is asked before the value is read, since ColumnDouble may convert the column.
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
  // Written as a negated equality so that a NaN in the record, which equals nothing, is refused as
  // well.
  if (data.size() != spec_.record_length || !(KeyOf(data.data()) == row_key)) return kStatusIoError;
  // The blob belongs to SQLite and lasts only until the statement is stepped or reset, so it is
  // copied out now. The key bytes come from the record, not the column, which keeps their exact
  // form: -0.0 and 0.0 compare equal but differ in bytes.
  std::memcpy(record, data.data(), data.size());
  std::memcpy(key, data.data() + spec_.key_offset(), kKeyLength);
  return kStatusOk;
}

// Writes -----------------------------------------------------------------

StoreStatus RecordFile::CheckWritable() const {
  // After SQLite has rolled the transaction back, further writes get the status of that failure;
  // otherwise they would commit one by one outside any transaction.
  if (read_only_) return kStatusAccessDenied;
  return lost_transaction_;
}

StoreStatus RecordFile::WriteFailed(int result_code) {
  StoreStatus status = StatusFromSqlite(result_code);
  // Autocommit back on while the handle still counts itself inside a transaction means SQLite has
  // undone the earlier writes too. A failure that leaves the transaction open is not recorded.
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
  // A claim that fails answers its status before the statement runs. Otherwise it is ended right
  // after the run, ahead of the result test, so that a failed write does not keep it.
  StoreStatus status = locks_.Claim(key);
  if (status != kStatusOk) return status;
  EndLive();
  update_.BindDouble(1, key);
  update_.BindBlob(2, {record, spec_.record_length});
  int rc = update_.Run();
  locks_.EndClaim();
  if (rc != SQLITE_OK) return WriteFailed(rc);
  // sqlite3_changes tells of the connection's latest write, so it must be read before another one
  // runs.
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
    // A count yields one row even for an empty table, so finishing without a row is treated as
    // corruption.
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
  // An open read could pin an old snapshot, from which SQLite may refuse to start a write
  // transaction.
  EndLive();
  int rc = begin_.Run();
  if (rc != SQLITE_OK) return StatusFromSqlite(rc);
  in_transaction_ = true;
  lost_transaction_ = kStatusOk;
  return kStatusOk;
}

StoreStatus RecordFile::EndTransaction() {
  if (!in_transaction_) return kStatusInvalidOperation;
  // Nothing is left to commit here: the caller learns why its writes were lost, and the handle can
  // begin anew.
  if (lost_transaction_ != kStatusOk) {
    StoreStatus lost = lost_transaction_;
    in_transaction_ = false;
    lost_transaction_ = kStatusOk;
    return lost;
  }
  EndLive();
  int rc = commit_.Run();
  // A failed commit, for instance on a busy file, can leave the transaction open. Rolling it back
  // keeps the connection in step with `in_transaction_`, which is cleared either way.
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_.get())) rollback_.Run();
  in_transaction_ = false;
  return StatusFromSqlite(rc);
}

StoreStatus RecordFile::AbortTransaction() {
  if (!in_transaction_) return kStatusInvalidOperation;
  EndLive();
  // SQLite may have rolled back already, and ROLLBACK outside a transaction is an error. Abort
  // then still succeeds, as the writes are gone as asked.
  if (!sqlite3_get_autocommit(db_.get())) rollback_.Run();
  in_transaction_ = false;
  lost_transaction_ = kStatusOk;
  return kStatusOk;
}

// The cursor, compiled here with the reads above.
template class RecordCursor<RecordFile>;

}  // namespace arpk
