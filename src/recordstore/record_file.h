// One open handle on a record file: its own SQLite connection with every
// statement prepared once, its position (the key of the current record,
// kept when that record is deleted so that Get Next and Get Previous move
// from where it stood), the live statement a walk steps, its record locks
// and its transaction.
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

#include "recordstore/file_definition.h"
#include "recordstore/record_locks.h"
#include "recordstore/sqlite_statement.h"
#include "record_manager/store_status.h"

namespace arpk {

enum class ReadKind { kEqual, kLessThan, kFirst, kLast, kNext, kPrevious };

class RecordFile {
 public:
  // Opens the record file at `path`, read-only or for writing; `out` holds
  // the handle when the status is kStatusOk.
  static StoreStatus Open(const std::string& path, bool read_only, LockDescriptors& descriptors,
                          std::unique_ptr<RecordFile>& out);
  // Rolls back a transaction still open and releases the handle's locks.
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const FileSpec& creation() const { return spec_; }

  // Reads a record into `record` (record length bytes) and makes it
  // current; `key` (8 bytes) holds the key sought by kEqual and kLessThan
  // and receives the key of the record read. With `lock` the record is
  // locked for this handle (and the lock it held before released). On
  // failure nothing changes: 4 nothing found by kEqual or kLessThan, 9 no
  // record before or after, 8 kNext or kPrevious without a position, 84
  // the record is locked by another handle.
  StoreStatus Get(ReadKind kind, bool lock, uint8_t* key, uint8_t* record);

  // `record` is record length bytes; the key is taken from it. Insert makes
  // the new record current; Update and Delete work on the current record.
  StoreStatus Insert(const uint8_t* record);
  StoreStatus Update(const uint8_t* record);
  StoreStatus Delete();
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

 private:
  RecordFile(LockDescriptors& descriptors, const LockDescriptor& descriptor, bool read_only);
  StoreStatus PrepareStatements();

  double KeyOf(const uint8_t* record) const;
  void EndLive();
  // The statement that performs `kind`: the live one when it continues
  // the walk, else a fresh one, bound, made live.
  SqliteStatement& Search(ReadKind kind, double sought);
  StoreStatus ReadPlain(ReadKind kind, double sought, uint8_t* key, uint8_t* record);
  StoreStatus ReadLocked(ReadKind kind, double sought, uint8_t* key, uint8_t* record);
  // Copies the row `statement` stands on out and makes it current.
  StoreStatus TakeRow(const SqliteStatement& statement, uint8_t* key, uint8_t* record);
  // The status of a failed write; notes a transaction SQLite rolled back.
  StoreStatus WriteFailed(int result_code);
  StoreStatus CheckWritable() const;

  // Constant after opening.
  LockDescriptors& descriptors_;
  const LockDescriptor descriptor_;
  const bool read_only_;
  FileSpec spec_;
  SqliteDatabase db_;
  SqliteStatement equal_, after_, before_, first_, last_;
  SqliteStatement insert_, update_, delete_, count_;
  SqliteStatement begin_, commit_, rollback_;

  // Position.
  bool positioned_ = false;      // some record was current
  bool current_exists_ = false;  // and it has not been deleted through this handle
  double position_key_ = 0;
  SqliteStatement* live_ = nullptr;  // stepped onto the current record

  RecordLocks locks_;
  bool in_transaction_ = false;
  // A transaction that SQLite rolled back after a failed write: its status,
  // answered to further writes and to End, until End or Abort closes it.
  StoreStatus lost_transaction_ = kStatusOk;
};

}  // namespace arpk
