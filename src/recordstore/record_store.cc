// The record manager's requests: each finds its handle through the
// position block, checks what the operation needs of the key number and of
// the caller's buffers, and hands the work to the handle. See
// record_store.h; the interrupt entry is in record_manager_interrupt.cc.
#include "recordstore/record_store.h"

#include <algorithm>

#include "recordstore/dos_file_name.h"
#include "recordstore/file_definition.h"
#include "recordstore/handle_table.h"
#include "recordstore/record_file.h"
#include "recordstore/record_file_format.h"
#include "recordstore/record_locks.h"
#include "recordstore/store_status.h"

namespace arpk {
namespace {

constexpr int8_t kOpenReadOnly = -2;

// Sets `kind` only when it returns true; callers must not read it after false.
bool AsReadKind(uint16_t operation, ReadKind& kind) {
  switch (operation) {
    case kOpGetEqual:
      kind = ReadKind::kEqual;
      return true;
    case kOpGetNext:
      kind = ReadKind::kNext;
      return true;
    case kOpGetPrevious:
      kind = ReadKind::kPrevious;
      return true;
    case kOpGetLessThan:
      kind = ReadKind::kLessThan;
      return true;
    case kOpGetFirst:
      kind = ReadKind::kFirst;
      return true;
    case kOpGetLast:
      kind = ReadKind::kLast;
      return true;
    default:
      return false;
  }
}

}  // namespace

struct RecordStore::Impl {
  explicit Impl(std::string dir) : current_dir(std::move(dir)) {}

  StoreStatus Create(std::span<const uint8_t> definition, std::span<const uint8_t> key);
  StoreStatus Open(std::span<uint8_t> position_block, std::span<const uint8_t> key,
                   int8_t key_number);
  StoreStatus Get(RecordFile& file, ReadKind kind, bool lock, std::span<uint8_t> data,
                  uint16_t stated_length, uint16_t& data_length, std::span<uint8_t> key);
  StoreStatus Stat(RecordFile& file, std::span<uint8_t> data, uint16_t& data_length);
  StoreStatus Write(RecordFile& file, uint16_t operation, std::span<const uint8_t> data,
                    uint16_t data_length);

  const std::string current_dir;
  // Members are destroyed in reverse order of declaration, so this one must stay declared before
  // `handles`.
  LockDescriptors descriptors;  // outlives the handles
  HandleTable handles;
};

// The file name is judged before the definition, so with both wrong the caller sees the name's
// status. The disk is touched only after both pass. No handle results: the caller has to send an
// Open to use the new file.
StoreStatus RecordStore::Impl::Create(std::span<const uint8_t> definition,
                                      std::span<const uint8_t> key) {
  std::string path;
  StoreStatus status = HostPathOfFileName(key, current_dir, path);
  if (status != kStatusOk) return status;
  FileSpec spec;
  status = DecodeFileDefinition(definition, spec);
  if (status != kStatusOk) return status;
  return CreateRecordFile(path, spec);
}

StoreStatus RecordStore::Impl::Open(std::span<uint8_t> position_block, std::span<const uint8_t> key,
                                    int8_t key_number) {
  // Checked before the file is opened, as a block too short to name a handle would leave the
  // opened file out of reach.
  if (position_block.size() < kPositionBlockLength) return kStatusFileNotOpen;
  // A block still naming an open handle would lose that handle.
  if (handles.Find(position_block) != nullptr) return kStatusInvalidOperation;
  if (key_number != 0 && key_number != kOpenReadOnly) return kStatusInvalidOperation;
  std::string path;
  StoreStatus status = HostPathOfFileName(key, current_dir, path);
  if (status != kStatusOk) return status;
  std::unique_ptr<RecordFile> file;
  status = RecordFile::Open(path, key_number == kOpenReadOnly, descriptors, file);
  // Only a file that opened enters the table, which takes ownership; on failure the block names no
  // new handle.
  if (status == kStatusOk) handles.Add(std::move(file), position_block);
  return status;
}

StoreStatus RecordStore::Impl::Get(RecordFile& file, ReadKind kind, bool lock,
                                   std::span<uint8_t> data, uint16_t stated_length,
                                   uint16_t& data_length, std::span<uint8_t> key) {
  uint16_t record_length = file.spec().record_length;
  // Both bounds must cover a whole record, as nothing is returned in part. With records of 100
  // bytes, a stated 128 over a span of 80 gives 80 and is refused; 128 over 128 passes and answers
  // 100.
  if (std::min<size_t>(data.size(), stated_length) < record_length) return kStatusDataBufferShort;
  if (key.size() < kKeyLength) return kStatusKeyBufferShort;
  // The file gets bare pointers without sizes, so the two checks above are what keeps it inside
  // the caller's buffers.
  StoreStatus status = file.Get(kind, lock, key.data(), data.data());
  if (status == kStatusOk) data_length = record_length;
  return status;
}

StoreStatus RecordStore::Impl::Stat(RecordFile& file, std::span<uint8_t> data,
                                    uint16_t& data_length) {
  // The room is taken before the length is cleared: data_length is both the caller's limit and the
  // answer, and a failure from here on answers 0.
  const size_t room = std::min<size_t>(data.size(), data_length);
  data_length = 0;
  if (room < kDefinitionMinLength) return kStatusDataBufferShort;
  uint32_t count = 0;
  StoreStatus status = file.CountRecords(count);
  if (status != kStatusOk) return status;
  EncodeFileDefinition(file.spec(), count, data);
  data_length = kDefinitionMinLength;
  return kStatusOk;
}

StoreStatus RecordStore::Impl::Write(RecordFile& file, uint16_t operation,
                                     std::span<const uint8_t> data, uint16_t data_length) {
  // Delete comes first because it takes no data; the length checks below would refuse a caller
  // that rightly passes none.
  if (operation == kOpDelete) return file.Delete();
  uint16_t record_length = file.spec().record_length;
  // The length must match exactly, neither padded nor cut: for records of 100 bytes both 99 and
  // 101 are refused. The stated length can be right while the reachable buffer is shorter, hence
  // the second check.
  if (data_length != record_length) return kStatusRecordLengthError;
  if (data.size() < record_length) return kStatusDataBufferShort;
  // Request lets only insert, update and delete through to here, so what is not an insert is an
  // update.
  return operation == kOpInsert ? file.Insert(data.data()) : file.Update(data.data());
}

RecordStore::RecordStore(std::string current_dir)
    : impl_(std::make_unique<Impl>(std::move(current_dir))) {}

// Defined here, where Impl is complete, because the unique_ptr must be able to delete it.
RecordStore::~RecordStore() = default;

int16_t RecordStore::Request(uint16_t operation, std::span<uint8_t> position_block,
                             std::span<uint8_t> data, uint16_t& data_length, std::span<uint8_t> key,
                             int8_t key_number) {
  ReadKind kind;
  if (operation < kLockBias && AsReadKind(operation, kind)) {
    // A plain read, as every step of a walk is: the checks of the general
    // path below, in its order, without its dispatch.
    uint16_t stated_length = data_length;
    // Cleared before the first check, so a get that fails for any reason answers length 0. Get
    // therefore needs the caller's length as a separate copy.
    data_length = 0;
    RecordFile* file = impl_->handles.Find(position_block);
    if (file == nullptr) return kStatusFileNotOpen;
    if (key_number != 0) return kStatusInvalidKeyNumber;
    return impl_->Get(*file, kind, false, data, stated_length, data_length, key);
  }

  // 205 becomes a locking get equal (5). 201 becomes close with a lock, which is refused below
  // because only gets can take one.
  bool lock = operation >= kLockBias;
  uint16_t op = lock ? static_cast<uint16_t>(operation - kLockBias) : operation;
  bool is_read = AsReadKind(op, kind);
  if (lock && !is_read) return kStatusInvalidOperation;

  // Sorts the operation codes before the position block is looked at, so an unknown code answers
  // invalid operation even when no file is open. Create and Open finish here, as they have no open
  // handle to find yet.
  switch (op) {
    case kOpCreate:
      // Cut to the smaller of both lengths, since first() must not be asked for more than the span
      // holds.
      return impl_->Create(data.first(std::min<size_t>(data.size(), data_length)), key);
    case kOpOpen:
      return impl_->Open(position_block, key, key_number);
    case kOpClose:
    case kOpInsert:
    case kOpUpdate:
    case kOpDelete:
    case kOpUnlock:
    case kOpBeginTransaction:
    case kOpEndTransaction:
    case kOpAbortTransaction:
    case kOpStat:
      break;
    default:
      // The gets that arrive here carry the lock bias; plain ones returned above.
      if (!is_read) return kStatusInvalidOperation;
  }

  // A get answers the length of the data it returns: none unless it
  // succeeds.
  uint16_t stated_length = data_length;
  if (is_read) data_length = 0;
  RecordFile* file = impl_->handles.Find(position_block);
  if (file == nullptr) return kStatusFileNotOpen;
  // These operations act on the whole file or handle, so they are answered before the key number
  // is checked and accept any value in it.
  switch (op) {
    case kOpClose:
      // The table owns the file, so `file` must not be used once its entry is removed.
      impl_->handles.Remove(position_block);
      return kStatusOk;
    case kOpBeginTransaction:
      return file->BeginTransaction();
    case kOpEndTransaction:
      return file->EndTransaction();
    case kOpAbortTransaction:
      return file->AbortTransaction();
    case kOpStat:
      return impl_->Stat(*file, data, data_length);
    default:
      break;
  }
  // The rest work on a key path; a file has key 0 only.
  if (key_number != 0) return kStatusInvalidKeyNumber;
  if (is_read) return impl_->Get(*file, kind, lock, data, stated_length, data_length, key);
  // Unlock comes after the key number check, so it needs key 0 like a get or a write.
  if (op == kOpUnlock) {
    file->Unlock();
    return kStatusOk;
  }
  return impl_->Write(*file, op, data, data_length);
}

}  // namespace arpk
