// One open handle on a record file: its own SQLite connection with every
// statement prepared once, its position (record_cursor.h), the live
// statement a walk steps, its record locks and its transaction.
//
// A walk: Get First, Get Last and Get Less Than leave their statement live
// on the record they read, and the first Get Next (or Get Previous) after a
// read binds a `key > ?` (`key < ?`) statement to the current key; further
// steps in the same direction only step it. Any other operation ends the
// live statement. A walk therefore reads the file as it stood when its
// statement began (its snapshot); a locking read always reads afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "record_manager/file_definition.h"
#include "record_manager/record_cursor.h"
#include "record_manager/store_status.h"
#include "sqlite_store/record_locks.h"
#include "sqlite_store/sqlite_statement.h"

namespace arpk {

class RecordFile {
 public:
  // Opens the record file at `path`, read-only or for writing: the handle,
  // or the failure. A handle that only reads never writes the file, never
  // folds a log into it, and leaves no log or index that was not there (see
  // Open in record_file.cc for how). A writer first makes anew the empty log
  // and the index a reader of another user left, which it could not write,
  // when no connection has the file open. A log or journal that cannot be
  // the file's (side_files.h), or a log through which the file is no record
  // file while it is one alone, is refused with the file as it was, and the
  // failure's reason names the side file at fault; it is empty otherwise.
  static StoreResult<std::unique_ptr<RecordFile>> Open(const std::string& path, bool read_only,
                                                       LockDescriptors& descriptors);
  // Rolls back a transaction still open and releases the handle's locks.
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const FileSpec& creation() const { return spec_; }

  // The record manager's operations on the handle's position; see
  // RecordCursor. A locking read also releases the lock held before.
  StoreStatus Get(ReadKind kind, bool lock, uint8_t* key, uint8_t* record) {
    return cursor_.Get(kind, lock, key, record);
  }
  StoreStatus Insert(const uint8_t* record) { return cursor_.Insert(record); }
  StoreStatus Update(const uint8_t* record) { return cursor_.Update(record); }
  StoreStatus Delete() { return cursor_.Delete(); }
  void Unlock() { locks_.Unlock(); }
  // The number of records, as this handle sees the file (its own
  // transaction's writes included); the position stays.
  StoreStatus CountRecords(uint32_t& count);

  // A transaction of this handle: its writes become durable together at
  // End, or not at all. kStatusInvalidOperation for a Begin inside one, or
  // an End or Abort outside one.
  StoreStatus BeginTransaction();
  StoreStatus EndTransaction();
  StoreStatus AbortTransaction();
  bool in_transaction() const { return in_transaction_; }

  // The rows as the cursor reads and writes them (CursorRows); for the
  // cursor alone. A walk's read is compiled into the cursor's Get.
  [[gnu::always_inline]] inline StoreStatus Read(ReadKind kind, double bound, uint8_t* key,
                                                 uint8_t* record, double& row_key);
  StoreStatus Find(ReadKind kind, double bound, const double* missed, double& found);
  StoreStatus Claim(double key) { return locks_.Claim(key); }
  void KeepClaimAsLock() { locks_.KeepClaimAsLock(); }
  void EndClaim() { locks_.EndClaim(); }
  StoreStatus CheckWritable() const;
  StoreStatus InsertRow(double key, const uint8_t* record);
  StoreStatus UpdateRow(double key, const uint8_t* record, bool& found);
  StoreStatus DeleteRow(double key, bool& found);

 private:
  RecordFile(LockDescriptors& descriptors, const LockDescriptor& descriptor, bool read_only);
  StoreStatus PrepareStatements();

  double KeyOf(const uint8_t* record) const;
  void EndLive();
  // The statement that performs `kind` from `bound`: the live one when it
  // continues the walk, else a fresh one, bound, made live.
  SqliteStatement& Search(ReadKind kind, double bound);
  // Copies the row `statement` stands on out.
  StoreStatus TakeRow(const SqliteStatement& statement, uint8_t* key, uint8_t* record,
                      double& row_key);
  // The status of a failed write; notes a transaction SQLite rolled back.
  StoreStatus WriteFailed(int result_code);
  // Outside the transaction again, by End or Abort: no transaction lost,
  // and writes fold the log into the file as they did before Begin.
  void LeaveTransaction();

  // Constant after opening.
  LockDescriptors& descriptors_;
  const LockDescriptor descriptor_;
  const bool read_only_;
  bool fold_on_close_ = false;       // a writer whose file has been checked
  bool holds_sqlite_bytes_ = false;  // a reader of the file alone
  bool remove_own_log_ = false;      // a reader that made the log and index
  std::string path_;
  FileSpec spec_;
  SqliteDatabase db_;
  SqliteStatement equal_, after_, before_, first_, last_;
  SqliteStatement insert_, update_, delete_, count_;
  SqliteStatement begin_, commit_, rollback_;

  RecordCursor<RecordFile> cursor_{*this, spec_};
  SqliteStatement* live_ = nullptr;  // stepped onto the current record

  RecordLocks locks_;
  bool in_transaction_ = false;
  // A transaction that SQLite rolled back after a failed write: its status,
  // answered to further writes and to End, until End or Abort closes it.
  StoreStatus lost_transaction_ = kStatusOk;
};

}  // namespace arpk
