// A new shared file loaded with COPY; see shared_bulk_load.h.
#include "postgres_store/shared_bulk_load.h"

#include <array>
#include <bit>
#include <cmath>

#include "postgres_store/shared_schema.h"
#include "record_manager/file_definition_layout.h"

namespace arpk {
namespace {

// Rows are sent in blocks of about this size.
constexpr size_t kBlockBytes = size_t{1} << 20;

constexpr const char* kEnterSql =
    "INSERT INTO {schema}.arpk_files (name, definition, format_version) "
    "VALUES ($1, $2, $3) ON CONFLICT (name) DO NOTHING RETURNING file_id";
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

StoreStatus SharedBulkLoad::Begin(const std::string& conninfo, const std::string& program,
                                  std::chrono::milliseconds reply_limit,
                                  std::span<const uint8_t> key, std::span<const uint8_t> definition,
                                  std::unique_ptr<SharedBulkLoad>& out, PgFailure& failure) {
  failure = PgFailure{};
  std::string name;
  StoreStatus status = SharedFileName(key, name);
  if (status != kStatusOk) return status;
  FileSpec creation;
  status = DecodeFileDefinition(definition, creation);
  if (status != kStatusOk) return status;
  std::unique_ptr<PgConnection> db;
  status = PgConnection::Connect(conninfo, program, reply_limit, db, failure);
  if (status != kStatusOk) return status;
  std::unique_ptr<SharedBulkLoad> load(new SharedBulkLoad(std::move(db), creation));
  status = load->Enter(name);
  failure.passing = status == kStatusFileLocked;
  failure.why = load->db_->fault();
  if (status != kStatusOk) return status;
  out = std::move(load);
  return kStatusOk;
}

StoreStatus SharedBulkLoad::Enter(const std::string& name) {
  const std::string enter_sql = InSchema(kEnterSql, db_->schema());
  StoreStatus status = db_->Prepare("enter", enter_sql.c_str());
  if (status == kStatusFileNotFound) {
    // No catalogue yet: make the tables (in a transaction of their own),
    // then prepare again.
    status = EnsureSharedSchema(*db_);
    if (status == kStatusOk) status = db_->Prepare("enter", enter_sql.c_str());
  }
  if (status != kStatusOk) return status;
  std::array<uint8_t, kDefinitionMinLength> kept{};
  EncodeFileDefinition(creation_, 0, kept);
  status = db_->Command("BEGIN");
  PgResult r;
  // A load of the same name under way holds its entry until it ends: the
  // insert waits for it (lock_timeout) and is then refused (85, passing).
  if (status == kStatusOk)
    r = db_->Run("enter", PgParams().Text(name).Bytes(kept).Int(kSharedFormatVersion), status);
  if (status == kStatusOk && r.rows() != 1) status = kStatusFileExists;  // never replaces one
  if (status == kStatusOk) {
    file_id_ = r.Int(0, 0);
    status = copy_.Start(InSchema(kCopySql, db_->schema()).c_str());
  }
  if (status != kStatusOk) {
    if (db_->alive() && db_->in_transaction()) {
      const bool passing = db_->passing();
      db_->Rollback();
      if (passing) status = kStatusFileLocked;
    }
    return status;
  }
  buffer_.reserve(kBlockBytes + 64 + creation_.record_length);
  buffer_.assign(std::begin(kCopyHeader), std::end(kCopyHeader));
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
  double key = creation_.KeyOf(record);
  if (std::isnan(key)) return Fail(kStatusDuplicateKey);  // no key a search can find
  if (key == 0) key = 0;                                  // -0 is 0, as in the key's index
  const uint32_t length = creation_.record_length;
  PutBig(buffer_, 3, 2);  // fields
  PutBig(buffer_, 4, 4);
  PutBig(buffer_, static_cast<uint32_t>(file_id_), 4);
  PutBig(buffer_, 8, 4);
  PutBig(buffer_, std::bit_cast<uint64_t>(key), 8);
  PutBig(buffer_, length, 4);
  buffer_.insert(buffer_.end(), record, record + length);
  ++added_;
  return buffer_.size() >= kBlockBytes ? SendBuffer() : kStatusOk;
}

StoreStatus SharedBulkLoad::Commit() {
  if (failed_ != kStatusOk) return failed_;
  buffer_.insert(buffer_.end(), std::begin(kCopyTrailer), std::end(kCopyTrailer));
  if (StoreStatus status = SendBuffer(); status != kStatusOk) return status;
  uint64_t rows = 0;
  StoreStatus status = copy_.End(rows);
  if (status == kStatusOk && rows != added_) status = kStatusIoError;
  if (status == kStatusOk) status = db_->Command("COMMIT");
  if (status != kStatusOk) {
    if (db_->alive() && db_->in_transaction()) db_->Rollback();
    return Fail(status);
  }
  failed_ = kStatusInvalidOperation;  // done: nothing more to add
  return kStatusOk;
}

}  // namespace arpk
