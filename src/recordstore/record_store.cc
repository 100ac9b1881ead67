// The record manager's requests on local record files: Create and Open on
// host paths, the rest through DispatchRequest (request_dispatch.h). See
// record_store.h; the interrupt entry is in record_manager_interrupt.cc.
#include "recordstore/record_store.h"

#include <algorithm>

#include "recordstore/dos_file_name.h"
#include "recordstore/file_definition.h"
#include "recordstore/handle_table.h"
#include "recordstore/record_file.h"
#include "recordstore/record_file_format.h"
#include "recordstore/record_locks.h"
#include "recordstore/request_dispatch.h"
#include "recordstore/store_status.h"

namespace arpk {
namespace {

constexpr int8_t kOpenReadOnly = -2;

}  // namespace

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

struct RecordStore::Impl {
  explicit Impl(std::string dir) : current_dir(std::move(dir)) {}

  // What DispatchRequest asks of a store.
  StoreStatus Create(std::span<const uint8_t> definition, std::span<const uint8_t> key);
  StoreStatus Open(std::span<uint8_t> position_block, std::span<const uint8_t> key,
                   int8_t key_number);
  RecordFile* Find(std::span<const uint8_t> block) const { return handles.Find(block); }
  void Close(std::span<uint8_t> block) { handles.Remove(block); }

  const std::string current_dir;
  LockDescriptors descriptors;  // outlives the handles
  HandleTable handles;
};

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
  if (position_block.size() < kPositionBlockLength) return kStatusFileNotOpen;
  // A block still naming an open handle would lose that handle.
  if (handles.Find(position_block) != nullptr) return kStatusInvalidOperation;
  if (key_number != 0 && key_number != kOpenReadOnly) return kStatusInvalidOperation;
  std::string path;
  StoreStatus status = HostPathOfFileName(key, current_dir, path);
  if (status != kStatusOk) return status;
  std::unique_ptr<RecordFile> file;
  status = RecordFile::Open(path, key_number == kOpenReadOnly, descriptors, file);
  if (status == kStatusOk) handles.Add(std::move(file), position_block);
  return status;
}

RecordStore::RecordStore(std::string current_dir)
    : impl_(std::make_unique<Impl>(std::move(current_dir))) {}

RecordStore::~RecordStore() = default;

int16_t RecordStore::Request(uint16_t operation, std::span<uint8_t> position_block,
                             std::span<uint8_t> data, uint16_t& data_length, std::span<uint8_t> key,
                             int8_t key_number) {
  return DispatchRequest(*impl_, operation, position_block, data, data_length, key, key_number);
}

}  // namespace arpk
