// An open handle on a shared record file; see shared_file.h.
#include "postgres_store/shared_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "postgres_store/shared_schema.h"
#include "record_manager/record_cursor_impl.h"

namespace arpk {
namespace {

constexpr int kFirstBatch = 64;
constexpr int kLargestBatch = 4096;
// How often a walk takes in what has arrived of the batch sent ahead (in
// records taken), so that the server is not held by a full socket.
constexpr size_t kAbsorbEvery = 64;

struct Statement {
  const char* name;
  const char* sql;
};

constexpr Statement kStatements[] = {
    {"equal", "SELECT key, data FROM {schema}.arpk_records WHERE file_id = $1 AND key = $2"},
    {"after",
     "SELECT key, data FROM {schema}.arpk_records WHERE file_id = $1 AND key > $2 "
     "ORDER BY key LIMIT $3"},
    {"before",
     "SELECT key, data FROM {schema}.arpk_records WHERE file_id = $1 AND key < $2 "
     "ORDER BY key DESC LIMIT $3"},
    // First and Last are bound to the infinities: no key lies beyond them.
    {"first",
     "SELECT key, data FROM {schema}.arpk_records WHERE file_id = $1 AND key >= $2 "
     "ORDER BY key LIMIT $3"},
    {"last",
     "SELECT key, data FROM {schema}.arpk_records WHERE file_id = $1 AND key <= $2 "
     "ORDER BY key DESC LIMIT $3"},
    {"insert",
     "INSERT INTO {schema}.arpk_records (file_id, key, data) VALUES ($1, $2, $3) "
     "ON CONFLICT (file_id, key) DO NOTHING"},
    {"update", "UPDATE {schema}.arpk_records SET data = $3 WHERE file_id = $1 AND key = $2"},
    {"delete", "DELETE FROM {schema}.arpk_records WHERE file_id = $1 AND key = $2"},
    {"count", "SELECT pg_catalog.count(*) FROM {schema}.arpk_records WHERE file_id = $1"},
    {"try_lock", "SELECT pg_catalog.pg_try_advisory_lock($1, $2)"},
    {"unlock", "SELECT pg_catalog.pg_advisory_unlock($1, $2)"},
    {"file_lock", "SELECT pg_catalog.pg_try_advisory_xact_lock($1, $2)"},
};

}  // namespace

static_assert(CursorRows<SharedFile>);
template class RecordCursor<SharedFile>;

StoreResult<std::unique_ptr<SharedFile>> SharedFile::Open(std::shared_ptr<PgConnection> db,
                                                          const std::string& name, bool read_only,
                                                          SharedLockNames& lock_names) {
  std::unique_ptr<SharedFile> file(new SharedFile(std::move(db), read_only, lock_names));
  if (StoreStatus status = file->Prepare(); status != kStatusOk)
    return StoreFailure{status, file->db_->fault(), file->db_->passing()};
  StoreResult<SharedFileEntry> entry = FindSharedFile(*file->db_, name);
  if (!entry.ok()) return std::move(entry).TakeFailure();
  file->file_id_ = entry->file_id;
  file->file_space_ = entry->space;
  file->spec_ = entry->creation;
  return file;
}

SharedFile::~SharedFile() {
  if (!db_->alive()) return;
  // The handle's transaction, or its walk's, ends with it: the connection
  // may go on serving the store's own work or the next handle.
  // A failed ROLLBACK leaves nothing to answer: the server drops what the
  // transaction did with the connection.
  if (in_transaction_ || walk_open_) (void)db_->Command("ROLLBACK");
  // The server would drop the locks with the connection too, but only once
  // it notices the connection is gone; a close must release them at once.
  EndClaim();
  Unlock();
}

StoreStatus SharedFile::Prepare() {
  // The catalogue may not exist yet: then the file does not either.
  StoreStatus status = PrepareFindSharedFile(*db_);
  for (const Statement& s : kStatements) {
    if (status != kStatusOk) return status;
    status = db_->Prepare(s.name, InSchema(s.sql, db_->schema()).c_str());
  }
  return status;
}

double SharedFile::KeyOf(const uint8_t* record) const { return spec_.KeyOf(record); }

void SharedFile::DropBatch() {
  direction_ = Direction::kNone;
  batch_keys_.clear();
  batch_data_.clear();
  batch_next_ = 0;
  batch_size_ = 0;
  batch_damaged_ = false;
  ahead_ = false;  // the connection reads and drops its answer
}

void SharedFile::EndLive() {
  DropBatch();
  if (!walk_open_ || walk_spoilt_) return;
  walk_open_ = false;
  // The walk only read: a failed COMMIT loses nothing, and the connection
  // notes its failure for the next request.
  (void)db_->Command("COMMIT");
}

void SharedFile::SettleWalk() {
  if (!walk_spoilt_) return;
  walk_open_ = walk_spoilt_ = false;
  db_->Rollback();
}

StoreResult<PgResult> SharedFile::Run(const char* name, const PgParams& params) {
  SettleWalk();
  // The connection reads and drops the answer of a batch sent ahead first;
  // the walk, if it goes on, fetches the batch afresh once it needs it.
  ahead_ = false;
  StoreResult<PgResult> r = db_->Run(name, params);
  NoteOutcome(r.status());
  return r;
}

void SharedFile::NoteOutcome(StoreStatus status) {
  failure_passing_ = false;
  if (status == kStatusOk) return;
  if (in_transaction_) {
    // The server has given the transaction up: so do we, as the local
    // store does when SQLite rolls one back.
    db_->Rollback();
    lost_transaction_ = status;
  } else {
    failure_passing_ = db_->passing();
    if (walk_open_) walk_spoilt_ = true;
  }
}

// Reads ------------------------------------------------------------------

namespace {

// A key as an SQL literal of double precision, exactly (the shortest
// digits that read back as the same number).
std::string KeyLiteral(double key) {
  if (std::isnan(key)) return "'NaN'::double precision";
  if (std::isinf(key))
    return key > 0 ? "'Infinity'::double precision" : "'-Infinity'::double precision";
  char digits[32];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, key);
  return "'" + std::string(digits, end) + "'::double precision";
}

}  // namespace

StoreStatus SharedFile::Fetch(ReadKind kind, double bound, bool walk) {
  const char* statement = nullptr;
  const char* comparison = nullptr;
  Direction direction = Direction::kUp;
  switch (kind) {
    case ReadKind::kEqual:
      statement = "equal";
      break;
    case ReadKind::kNext:
      statement = "after";
      comparison = ">";
      break;
    case ReadKind::kPrevious:
    case ReadKind::kLessThan:
      statement = "before";
      comparison = "<";
      direction = Direction::kDown;
      break;
    case ReadKind::kFirst:
      statement = "first";
      comparison = ">=";
      bound = -HUGE_VAL;
      break;
    case ReadKind::kLast:
      statement = "last";
      comparison = "<=";
      bound = HUGE_VAL;
      direction = Direction::kDown;
      break;
  }
  // A walk that goes on fetches more at a time.
  int size = direction_ == direction && batch_size_ > 0 ? std::min(batch_size_ * 2, kLargestBatch)
                                                        : kFirstBatch;
  StoreResult<PgResult> r = kStatusIoError;  // the answer, below
  walk = walk && kind != ReadKind::kEqual && !in_transaction_;
  const bool goes_on = walk && walk_open_ && !walk_spoilt_ && direction_ == direction &&
                       (kind == ReadKind::kNext || kind == ReadKind::kPrevious);
  if (walk && !goes_on) {
    // A new walk: a snapshot of its own, one read-only transaction begun
    // with its first batch in one round trip (through a cursor, as a string
    // of statements can take no parameters and gives binary rows only from
    // a cursor). It holds no lock a writer waits for, and is never ended
    // for being idle while the operator thinks.
    std::string sql = walk_open_ ? (walk_spoilt_ ? "ROLLBACK; " : "COMMIT; ") : "";
    DropBatch();
    sql += InSchema(
        "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; "
        "SET LOCAL idle_in_transaction_session_timeout = 0; "
        "DECLARE arpk_walk BINARY NO SCROLL CURSOR FOR SELECT key, data FROM "
        "{schema}.arpk_records WHERE file_id = " +
            std::to_string(file_id_) + " AND key " + comparison + " " + KeyLiteral(bound) +
            " ORDER BY key" + (direction == Direction::kDown ? " DESC; " : "; "),
        db_->schema());
    sql += "FETCH FORWARD " + std::to_string(size) + " FROM arpk_walk";
    walk_open_ = true;
    walk_spoilt_ = false;
    db_->SendText(sql);
    r = db_->Collect();
    NoteOutcome(r.status());
  } else {
    // A read of its own, a walk inside the handle's transaction, or the
    // next batch of a walk: in the walk's transaction, so in its snapshot.
    // (The server sends a cursor's later batches only once each is whole;
    // these statements stream their rows.)
    if (goes_on)
      DropBatch();
    else
      EndLive();
    PgParams params;
    params.Int(file_id_).Double(bound);
    if (kind != ReadKind::kEqual) params.Bigint(size);  // LIMIT takes a bigint
    r = Run(statement, params);
  }
  const StoreStatus status = r.ok() ? FillBatch(*r, kind, direction, size) : r.status();
  if (status != kStatusOk) EndLive();
  return status;
}

void SharedFile::FetchAhead() {
  if (batch_last_ || batch_keys_.empty()) return;
  if (ahead_) {
    if (batch_next_ % kAbsorbEvery == 0) db_->Absorb();
    return;
  }
  // As Fetch would ask once the batch is used up: beyond its last key.
  ahead_size_ = std::min(batch_size_ * 2, kLargestBatch);
  db_->Send(direction_ == Direction::kUp ? "after" : "before",
            PgParams().Int(file_id_).Double(batch_keys_.back()).Bigint(ahead_size_));
  ahead_ = true;
}

StoreStatus SharedFile::TakeAhead(ReadKind kind) {
  const Direction direction = direction_;
  const int size = ahead_size_;
  ahead_ = false;  // taken in here
  DropBatch();
  StoreResult<PgResult> r = db_->Collect();
  NoteOutcome(r.status());
  const StoreStatus status = r.ok() ? FillBatch(*r, kind, direction, size) : r.status();
  if (status != kStatusOk) EndLive();
  return status;
}

StoreStatus SharedFile::FillBatch(const PgResult& r, ReadKind kind, Direction direction, int size) {
  const int rows = r.rows();
  if (rows == 0) {
    return kind == ReadKind::kEqual || kind == ReadKind::kLessThan ? kStatusKeyNotFound
                                                                   : kStatusEndOfFile;
  }
  const size_t length = spec_.record_length;
  batch_keys_.resize(static_cast<size_t>(rows));
  batch_data_.resize(static_cast<size_t>(rows) * length);
  int kept = 0;
  for (; kept < rows; ++kept) {
    std::span<const uint8_t> data = r.Bytes(kept, 1);
    // A row not as this store writes them: the file has been damaged. The
    // rows before it are the walk's still; the step that reaches it fails.
    if (data.size() != length) break;
    batch_keys_[kept] = r.Double(kept, 0);
    std::memcpy(batch_data_.data() + kept * length, data.data(), length);
  }
  if (kept == 0) return kStatusIoError;
  batch_keys_.resize(static_cast<size_t>(kept));
  batch_data_.resize(static_cast<size_t>(kept) * length);
  batch_damaged_ = kept < rows;
  if (kind != ReadKind::kEqual) {
    direction_ = direction;
    batch_size_ = size;
    batch_last_ = rows < size || batch_damaged_;
  }
  return kStatusOk;
}

StoreStatus SharedFile::Read(ReadKind kind, double bound, uint8_t* key, uint8_t* record,
                             double& row_key) {
  const bool up = kind == ReadKind::kNext, down = kind == ReadKind::kPrevious;
  if ((up && direction_ == Direction::kUp) || (down && direction_ == Direction::kDown)) {
    if (batch_next_ < batch_keys_.size()) {
      StoreStatus status = TakeRow(batch_next_, key, record, row_key);
      if (status != kStatusOk) {
        EndLive();
        return status;
      }
      FetchAhead();
      return kStatusOk;
    }
    if (batch_last_) {
      const StoreStatus end = batch_damaged_ ? kStatusIoError : kStatusEndOfFile;
      EndLive();  // the next step searches afresh
      return end;
    }
    if (ahead_) return TakeFirstRow(TakeAhead(kind), kind, key, record, row_key);
  }
  return TakeFirstRow(Fetch(kind, bound, true), kind, key, record, row_key);
}

StoreStatus SharedFile::TakeFirstRow(StoreStatus status, ReadKind kind, uint8_t* key,
                                     uint8_t* record, double& row_key) {
  if (status != kStatusOk) return status;
  status = TakeRow(0, key, record, row_key);
  if (status != kStatusOk || kind == ReadKind::kEqual) EndLive();
  return status;
}

StoreStatus SharedFile::Find(ReadKind kind, double bound, const double* /*missed*/, double& found) {
  // A fresh batch, dropped again: the walk goes on from the current key.
  // A key missed and found again is another handle's delete and insert.
  EndLive();
  StoreStatus status = Fetch(kind, bound, false);
  if (status == kStatusOk) {
    if (KeyOf(batch_data_.data()) == batch_keys_[0]) {
      found = batch_keys_[0];
    } else {
      status = kStatusIoError;
    }
  }
  EndLive();
  return status;
}

StoreStatus SharedFile::TakeRow(size_t row, uint8_t* key, uint8_t* record, double& row_key) {
  const size_t length = spec_.record_length;
  const uint8_t* data = batch_data_.data() + row * length;
  if (!(KeyOf(data) == batch_keys_[row])) return kStatusIoError;
  std::memcpy(record, data, length);
  std::memcpy(key, data + spec_.key_offset(), kKeyLength);
  row_key = batch_keys_[row];
  batch_next_ = row + 1;
  return kStatusOk;
}

// Locks ------------------------------------------------------------------

StoreResult<bool> SharedFile::AdvisoryLock(const char* statement, SharedLockName name) {
  StoreResult<PgResult> r = Run(statement, PgParams().Int(name.space).Int(name.id));
  if (!r.ok()) return std::move(r).TakeFailure();
  return r->rows() == 1 && !r->IsNull(0, 0) && r->Bool(0, 0);
}

StoreStatus SharedFile::Claim(double key) {
  SharedLockName name;
  StoreStatus status = lock_names_.NameOf(file_id_, key, name);
  if (status != kStatusOk) return status;
  if (held_ && held_name_ == name) return kStatusOk;  // our own lock covers it
  StoreResult<bool> granted = AdvisoryLock("try_lock", name);
  if (!granted.ok()) return granted.status();
  if (!*granted) return kStatusRecordLocked;
  claimed_ = true;
  claim_name_ = name;
  return kStatusOk;
}

void SharedFile::KeepClaimAsLock() {
  if (!claimed_) return;
  if (held_) Unlock();
  held_ = true;
  held_name_ = claim_name_;
  claimed_ = false;
}

void SharedFile::EndClaim() {
  if (!claimed_) return;
  claimed_ = false;
  // A failed unlock leaves nothing to do: the connection notes its failure
  // for the next request, and the server drops the lock with the connection.
  (void)AdvisoryLock("unlock", claim_name_);
}

void SharedFile::Unlock() {
  if (!held_) return;
  held_ = false;
  (void)AdvisoryLock("unlock", held_name_);  // as in EndClaim
}

// Writes -----------------------------------------------------------------

StoreStatus SharedFile::CheckWritable() const {
  if (read_only_) return kStatusAccessDenied;
  return lost_transaction_;
}

StoreStatus SharedFile::InsertRow(double key, const uint8_t* record) {
  EndLive();
  StoreResult<PgResult> r =
      Run("insert", PgParams().Int(file_id_).Double(key).Bytes({record, spec_.record_length}));
  if (!r.ok()) return r.status();
  return r->affected() == 0 ? kStatusDuplicateKey : kStatusOk;
}

StoreStatus SharedFile::WriteClaimed(double key, const char* statement, const PgParams& params,
                                     bool& found) {
  StoreStatus status = Claim(key);
  if (status != kStatusOk) return status;
  EndLive();
  StoreResult<PgResult> r = Run(statement, params);
  bool passing = failure_passing_;
  EndClaim();
  failure_passing_ = passing;
  if (!r.ok()) return r.status();
  found = r->affected() > 0;  // none: deleted through another handle
  return kStatusOk;
}

StoreStatus SharedFile::UpdateRow(double key, const uint8_t* record, bool& found) {
  return WriteClaimed(key, "update",
                      PgParams().Int(file_id_).Double(key).Bytes({record, spec_.record_length}),
                      found);
}

StoreStatus SharedFile::DeleteRow(double key, bool& found) {
  return WriteClaimed(key, "delete", PgParams().Int(file_id_).Double(key), found);
}

StoreStatus SharedFile::CountRecords(uint32_t& count) {
  failure_passing_ = false;
  StoreResult<PgResult> r = Run("count", PgParams().Int(file_id_));
  if (!r.ok()) return r.status();
  if (r->rows() != 1) return kStatusIoError;
  count = static_cast<uint32_t>(std::clamp<int64_t>(r->Bigint(0, 0), 0, UINT32_MAX));
  return kStatusOk;
}

// Transactions -----------------------------------------------------------

StoreStatus SharedFile::BeginTransaction() {
  failure_passing_ = false;
  if (read_only_) return kStatusAccessDenied;
  if (in_transaction_) return kStatusInvalidOperation;
  EndLive();
  SettleWalk();
  StoreStatus status = db_->Command("BEGIN");
  failure_passing_ = db_->passing();
  if (status != kStatusOk) return status;
  // One transaction in a file at a time, as on local files: while another
  // handle's holds it, the begin answers 85 at once (no passing condition:
  // the writer waits its turn as it would on a local file), rather than a
  // write of the same key failing half-way through the transaction.
  StoreResult<PgResult> r = db_->Run("file_lock", PgParams().Int(file_space_).Int(file_id_));
  status = r.status();
  if (status == kStatusOk && !(r->rows() == 1 && r->Bool(0, 0))) status = kStatusFileLocked;
  if (status != kStatusOk) {
    failure_passing_ = status != kStatusFileLocked && db_->passing();
    db_->Rollback();
    return status;
  }
  in_transaction_ = true;
  lost_transaction_ = kStatusOk;
  return kStatusOk;
}

StoreStatus SharedFile::EndTransaction() {
  failure_passing_ = false;
  if (!in_transaction_) return kStatusInvalidOperation;
  in_transaction_ = false;
  if (lost_transaction_ != kStatusOk) {
    StoreStatus lost = lost_transaction_;
    lost_transaction_ = kStatusOk;
    return lost;
  }
  EndLive();
  StoreStatus status = db_->Command("COMMIT");
  if (status != kStatusOk) db_->Rollback();
  return status;
}

StoreStatus SharedFile::AbortTransaction() {
  failure_passing_ = false;
  if (!in_transaction_) return kStatusInvalidOperation;
  EndLive();
  // The abort succeeds either way: a ROLLBACK that fails leaves the
  // transaction to end with the connection.
  if (lost_transaction_ == kStatusOk && db_->alive()) (void)db_->Command("ROLLBACK");
  in_transaction_ = false;
  lost_transaction_ = kStatusOk;
  return kStatusOk;
}

}  // namespace arpk
