// A new shared file loaded with COPY; see shared_bulk_load.h.
#include "postgres_store/shared_bulk_load.h"

#include <bit>
#include <cmath>
#include <limits>

#include "postgres_store/shared_schema.h"

namespace arpk {
namespace {

// Rows are sent in blocks of about this size.
constexpr size_t kBlockBytes = size_t{1} << 20;

// The existing file's keys are read in windows of this many.
constexpr int64_t kKeyWindow = 65536;

// The writer lock a begin of the store takes: named by the catalogue
// (its table's identifier) and the file, held to the transaction's end.
// Waited for at the server, in turn, for the session's lock_timeout.
constexpr const char* kWriterLockSql = "SELECT pg_catalog.pg_advisory_xact_lock($1, $2)";
constexpr const char* kKeysSql =
    "SELECT key FROM {schema}.arpk_records WHERE file_id = $1 AND key >= $2 "
    "ORDER BY key LIMIT $3";
constexpr const char* kCopySql =
    "COPY {schema}.arpk_records (file_id, key, data) FROM STDIN (FORMAT binary)";

// The binary copy format: a signature, flags and the length of an
// extension area (both 0), then each row, then a field count of -1.
constexpr uint8_t kCopyHeader[] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', 0xFF, '\r', '\n',
                                   0,   0,   0,   0,   0,   0,   0,    0,    0};
constexpr uint8_t kCopyTrailer[] = {0xFF, 0xFF};

void PutBig(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

StoreResult<std::unique_ptr<SharedBulkLoad>> SharedBulkLoad::Begin(
    const std::string& conninfo, const std::string& program, std::chrono::milliseconds reply_limit,
    std::span<const uint8_t> key, std::span<const uint8_t> definition) {
  std::string name;
  FileSpec creation;
  if (StoreStatus status = ReadSharedCreate(key, definition, name, creation); status != kStatusOk)
    return status;
  StoreResult<std::unique_ptr<PgConnection>> db =
      PgConnection::Connect(conninfo, program, reply_limit);
  if (!db.ok()) return std::move(db).TakeFailure();
  std::unique_ptr<SharedBulkLoad> load(new SharedBulkLoad(std::move(db).value(), creation));
  if (StoreStatus status = load->Enter(name); status != kStatusOk)
    return StoreFailure{status, load->db_->fault(), status == kStatusFileLocked};
  return load;
}

StoreStatus SharedBulkLoad::Enter(const std::string& name) {
  StoreStatus status = PrepareEnterSharedFile(*db_);
  if (status != kStatusOk) return status;
  status = db_->Command("BEGIN");
  if (status == kStatusOk) {
    // A load of the same name under way holds its entry until it ends: the
    // insert waits for it (lock_timeout) and is then refused (85, passing).
    StoreResult<int32_t> entered = EnterSharedFile(*db_, name, creation_);
    status = entered.status();
    if (status == kStatusOk) {
      file_id_ = *entered;
      status = StartCopy();
    }
  }
  if (status != kStatusOk && db_->in_transaction()) {
    const bool passing = db_->passing();
    db_->Rollback();
    if (passing) status = kStatusFileLocked;
  }
  return status;
}

StoreResult<std::unique_ptr<SharedBulkLoad>> SharedBulkLoad::BeginInto(
    const std::string& conninfo, const std::string& program, std::chrono::milliseconds reply_limit,
    std::span<const uint8_t> key) {
  std::string name;
  if (StoreStatus status = SharedFileName(key, name); status != kStatusOk) return status;
  StoreResult<std::unique_ptr<PgConnection>> db =
      PgConnection::Connect(conninfo, program, reply_limit);
  if (!db.ok()) return std::move(db).TakeFailure();
  std::unique_ptr<SharedBulkLoad> load(new SharedBulkLoad(std::move(db).value(), FileSpec{}));
  if (StoreStatus status = load->TakeFile(name); status != kStatusOk) {
    StoreFailure failure{status, load->db_->fault(),
                         status != kStatusFileLocked && load->db_->passing()};
    load->db_->Rollback();
    return failure;
  }
  return load;
}

StoreStatus SharedBulkLoad::TakeFile(const std::string& name) {
  StoreStatus status = PrepareFindSharedFile(*db_);
  if (status != kStatusOk) return status;  // 12 without a catalogue
  status = db_->Prepare("writer_lock", kWriterLockSql);
  if (status == kStatusOk) status = db_->Prepare("keys", InSchema(kKeysSql, db_->schema()).c_str());
  if (status == kStatusOk) status = db_->Command("BEGIN");
  if (status != kStatusOk) return status;
  StoreResult<SharedFileEntry> entry = FindSharedFile(*db_, name);
  if (!entry.ok()) return entry.status();
  creation_ = entry->creation;
  file_id_ = entry->file_id;
  StoreResult<PgResult> locked =
      db_->Run("writer_lock", PgParams().Int(entry->space).Int(file_id_));
  // Another writer's transaction still holds the file: 85, the caller's
  // turn comes later.
  if (!locked.ok()) return locked.failure().passing ? kStatusFileLocked : locked.status();
  existing_ = true;
  keys_.reserve(kKeyWindow);
  return kStatusOk;
}

StoreStatus SharedBulkLoad::StartCopy() {
  StoreStatus status = copy_.Start(InSchema(kCopySql, db_->schema()).c_str());
  if (status != kStatusOk) return status;
  in_copy_ = 0;
  buffer_.reserve(kBlockBytes + 64 + creation_.record_length);
  buffer_.assign(std::begin(kCopyHeader), std::end(kCopyHeader));
  return kStatusOk;
}

StoreStatus SharedBulkLoad::EndCopy() {
  buffer_.insert(buffer_.end(), std::begin(kCopyTrailer), std::end(kCopyTrailer));
  if (StoreStatus status = SendBuffer(); status != kStatusOk) return status;
  uint64_t rows = 0;
  StoreStatus status = copy_.End(rows);
  if (status == kStatusOk && rows != in_copy_) status = kStatusIoError;
  return status;
}

StoreStatus SharedBulkLoad::FetchKeys(double key) {
  if (copy_.copying()) {
    if (StoreStatus status = EndCopy(); status != kStatusOk) return Fail(status);
  }
  StoreResult<PgResult> r =
      db_->Run("keys", PgParams().Int(file_id_).Double(key).Bigint(kKeyWindow));
  if (!r.ok()) return Fail(r.status());
  keys_.clear();
  for (int i = 0; i < r->rows(); ++i) keys_.push_back(r->Double(i, 0));
  keys_at_ = 0;
  keys_from_ = key;
  // A full window may stop short of the file's end: the keys past its last
  // one are fetched when asked for.
  keys_to_ = static_cast<int64_t>(keys_.size()) == kKeyWindow
                 ? keys_.back()
                 : std::numeric_limits<double>::infinity();
  have_keys_ = true;
  return kStatusOk;
}

StoreStatus SharedBulkLoad::Holds(const uint8_t* record, bool& held) {
  held = false;
  if (failed_ != kStatusOk) return failed_;
  if (!existing_) return Fail(kStatusInvalidOperation);
  const double key = KeyOf(record);
  if (std::isnan(key)) return kStatusOk;  // no key the file can hold; Add refuses it
  if (!have_keys_ || key < keys_from_ || key > keys_to_) {
    if (StoreStatus status = FetchKeys(key); status != kStatusOk) return status;
  }
  while (keys_at_ < keys_.size() && keys_[keys_at_] < key) ++keys_at_;
  held = keys_at_ < keys_.size() && keys_[keys_at_] == key;
  return kStatusOk;
}

StoreStatus SharedBulkLoad::Fail(StoreStatus status) {
  failed_ = status;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return status;
}

StoreStatus SharedBulkLoad::SendBuffer() {
  StoreStatus status = copy_.Put(buffer_);
  buffer_.clear();
  return status == kStatusOk ? status : Fail(status);
}

StoreStatus SharedBulkLoad::Add(const uint8_t* record) {
  if (failed_ != kStatusOk) return failed_;
  const double key = KeyOf(record);
  if (std::isnan(key)) return Fail(kStatusDuplicateKey);  // no key a search can find
  if (!copy_.copying()) {
    if (StoreStatus status = StartCopy(); status != kStatusOk) return Fail(status);
  }
  const uint32_t length = creation_.record_length;
  PutBig(buffer_, 3, 2);  // fields
  PutBig(buffer_, 4, 4);
  PutBig(buffer_, static_cast<uint32_t>(file_id_), 4);
  PutBig(buffer_, 8, 4);
  PutBig(buffer_, std::bit_cast<uint64_t>(key), 8);
  PutBig(buffer_, length, 4);
  buffer_.insert(buffer_.end(), record, record + length);
  ++added_;
  ++in_copy_;
  return buffer_.size() >= kBlockBytes ? SendBuffer() : kStatusOk;
}

StoreStatus SharedBulkLoad::Commit() {
  if (failed_ != kStatusOk) return failed_;
  StoreStatus status = copy_.copying() ? EndCopy() : kStatusOk;
  if (status == kStatusOk) status = db_->Command("COMMIT");
  if (status != kStatusOk) {
    db_->Rollback();
    return Fail(status);
  }
  failed_ = kStatusInvalidOperation;  // done: nothing more to add
  return kStatusOk;
}

}  // namespace arpk
