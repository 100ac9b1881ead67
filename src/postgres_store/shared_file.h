// One open handle on a record file of the shared store: a connection no
// other handle uses (so that its record locks and its transaction are its
// own, as a handle's are in the local store), the file's catalogue entry,
// its position (record_cursor.h) and its single-record lock.
//
// A walk fetches ahead: Get First, Get Last and Get Less Than read a batch
// of records in their direction, and a Get Next (Get Previous) that
// continues in that direction takes the next record of the batch, fetching
// the following batch (`key > current`) when it runs out. A walk reads the
// file as it stood when the walk began: its batches come from one
// read-only repeatable-read transaction, begun with its first batch (in
// the same round trip) and ended by any other read, write or transaction
// request, after which the next step searches afresh from the current key
// (a Stat or an Unlock keeps the walk). Inside the handle's own transaction
// a walk reads each batch as the file stands when it is fetched; a locking
// read always reads afresh. A damaged row ends the walk with 2 at the step
// that reaches it, every row before it delivered.
//
// While a walk goes on, the statement for the following batch is sent as
// soon as the walk takes a record of the current one with a step in its
// direction (so not for a lone Get First), and its answer is taken in
// while the caller works on the current batch; so the walk seldom waits
// for a round trip. Any other request that goes to the server drops that
// batch (its answer is read and thrown away before the next statement),
// and the walk's next step sends for it again.
//
// Record locks are session advisory locks named by shared_lock_names.h, so
// the server drops them when the handle closes or its connection is lost.
// A transaction holds the file: a transaction advisory lock named by the
// catalogue's identifier and the file's, which the server drops at its end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "postgres_store/pg_connection.h"
#include "postgres_store/shared_lock_names.h"
#include "record_manager/file_definition.h"
#include "record_manager/record_cursor.h"
#include "record_manager/store_status.h"

namespace arpk {

class SharedFile {
 public:
  // Opens the file `name` of the catalogue on `db`, a connection no other
  // handle uses (the store's own work may share it while the handle is
  // outside a transaction); the handle, or why it could not.
  static StoreResult<std::unique_ptr<SharedFile>> Open(std::shared_ptr<PgConnection> db,
                                                       const std::string& name, bool read_only,
                                                       SharedLockNames& lock_names);
  // Rolls back a transaction still open (the handle's, or its walk's) and
  // releases the handle's locks: the connection may serve on.
  ~SharedFile();
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  const FileSpec& creation() const { return spec_; }
  // Why its connection was lost or its last request failed with 2.
  const std::string& fault() const { return db_->fault(); }
  // The file's catalogue entry.
  int32_t file_id() const { return file_id_; }
  const PgConnection* connection() const { return db_.get(); }

  // As RecordFile's operations, with the same statuses (the position is
  // the same RecordCursor's).
  StoreStatus Get(ReadKind kind, bool lock, uint8_t* key, uint8_t* record) {
    failure_passing_ = false;
    return cursor_.Get(kind, lock, key, record);
  }
  StoreStatus Insert(const uint8_t* record) {
    failure_passing_ = false;
    return cursor_.Insert(record);
  }
  StoreStatus Update(const uint8_t* record) {
    failure_passing_ = false;
    return cursor_.Update(record);
  }
  StoreStatus Delete() {
    failure_passing_ = false;
    return cursor_.Delete();
  }
  void Unlock();
  StoreStatus CountRecords(uint32_t& count);
  StoreStatus BeginTransaction();
  StoreStatus EndTransaction();
  StoreStatus AbortTransaction();

  // The last failure was a passing condition outside a transaction: nothing
  // of the request was done, and it may be sent again.
  bool failure_passing() const { return failure_passing_; }
  void ForgetFailure() { failure_passing_ = false; }

  // The rows as the cursor reads and writes them (CursorRows); for the
  // cursor alone.
  StoreStatus Read(ReadKind kind, double bound, uint8_t* key, uint8_t* record, double& row_key);
  StoreStatus Find(ReadKind kind, double bound, const double* missed, double& found);
  // The claim and the lock of this handle (see RecordLocks).
  StoreStatus Claim(double key);
  void KeepClaimAsLock();
  void EndClaim();
  StoreStatus CheckWritable() const;
  StoreStatus InsertRow(double key, const uint8_t* record);
  StoreStatus UpdateRow(double key, const uint8_t* record, bool& found);
  StoreStatus DeleteRow(double key, bool& found);

 private:
  enum class Direction { kNone, kUp, kDown };

  SharedFile(std::shared_ptr<PgConnection> db, bool read_only, SharedLockNames& lock_names)
      : db_(std::move(db)), read_only_(read_only), lock_names_(lock_names) {}
  StoreStatus Prepare();

  double KeyOf(const uint8_t* record) const;
  // Drops the batch and any batch on its way; the walk's transaction, if
  // any, stays.
  void DropBatch();
  // Drops the batch and ends the walk's transaction (at once, so that the
  // connection is free for the store's other work).
  void EndLive();
  // Rolls back a walk's transaction in which a statement failed: before the
  // next statement, not at once, so that the failure's reason stands for
  // its report.
  void SettleWalk();
  // Runs a prepared statement; notes whether its failure was passing and
  // what a failure did to a transaction.
  StoreResult<PgResult> Run(const char* name, const PgParams& params);
  void NoteOutcome(StoreStatus status);
  // Fetches the batch for `kind` from `bound` (First and Last from the
  // infinities) into batch_; for a `walk`, in the walk's snapshot, which
  // a read that is no step of the walk begins afresh.
  StoreStatus Fetch(ReadKind kind, double bound, bool walk);
  // Sends the statement for the batch after the current one when the walk
  // has one to come; takes in its answer as it arrives once sent.
  void FetchAhead();
  // Takes the batch sent ahead into batch_, as Fetch takes one, for the
  // step `kind`.
  StoreStatus TakeAhead(ReadKind kind);
  // Fills batch_ with the rows of `r`, the answer for `kind` in `direction`
  // to a statement that asked for `size` rows.
  StoreStatus FillBatch(const PgResult& r, ReadKind kind, Direction direction, int size);
  // Takes the first row of a batch just filled (`status` how filling it
  // went) for a read of `kind`.
  StoreStatus TakeFirstRow(StoreStatus status, ReadKind kind, uint8_t* key, uint8_t* record,
                           double& row_key);
  // Copies batch row `row` out.
  StoreStatus TakeRow(size_t row, uint8_t* key, uint8_t* record, double& row_key);
  // Runs the write `statement` on the record of `key` under a claim of its
  // lock; `found` whether the record was there.
  StoreStatus WriteClaimed(double key, const char* statement, const PgParams& params, bool& found);
  // Whether the lock statement `statement` granted the lock `name`.
  StoreResult<bool> AdvisoryLock(const char* statement, SharedLockName name);

  // Constant after opening.
  std::shared_ptr<PgConnection> db_;
  const bool read_only_;
  SharedLockNames& lock_names_;
  int32_t file_id_ = 0;
  int32_t file_space_ = 0;  // the catalogue's tableoid: the lock space of its files
  FileSpec spec_;

  RecordCursor<SharedFile> cursor_{*this, spec_};

  // The batch a walk takes its records from.
  Direction direction_ = Direction::kNone;
  std::vector<double> batch_keys_;
  std::vector<uint8_t> batch_data_;  // record length bytes a row
  size_t batch_next_ = 0;            // the row the next step takes
  bool batch_last_ = false;          // nothing lies beyond it
  int batch_size_ = 0;               // grows while a walk goes on
  bool batch_damaged_ = false;       // a damaged row follows its last
  bool ahead_ = false;               // the following batch is on its way
  int ahead_size_ = 0;               // the rows asked for it

  // The walk's snapshot: a read-only transaction, open from the walk's
  // first batch until another request (or its end).
  bool walk_open_ = false;
  bool walk_spoilt_ = false;  // a statement in it failed: it rolls back

  bool held_ = false;
  SharedLockName held_name_;
  bool claimed_ = false;
  SharedLockName claim_name_;

  bool in_transaction_ = false;
  StoreStatus lost_transaction_ = kStatusOk;
  bool failure_passing_ = false;
};

}  // namespace arpk
