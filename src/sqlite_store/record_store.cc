// The record manager's requests on local record files: Create and Open on
// host paths, the rest through DispatchRequest (request_dispatch.h). See
// record_store.h.
#include "sqlite_store/record_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "record_manager/file_definition.h"
#include "record_manager/handle_table.h"
#include "record_manager/interrupt_handler.h"
#include "record_manager/request_dispatch.h"
#include "record_manager/store_status.h"
#include "sqlite_store/dos_file_name.h"
#include "sqlite_store/file_placement.h"
#include "sqlite_store/record_file.h"
#include "sqlite_store/record_file_format.h"
#include "sqlite_store/record_locks.h"
#include "sqlite_store/side_files.h"

namespace arpk {
namespace {

// The segment the store's entry point seems to lie in; only its offset is
// looked at by callers.
constexpr uint16_t kRecordManagerSegment = 0x0C00;

}  // namespace

struct RecordStore::Impl {
  Impl(std::string dir, FileSystem& files) : current_dir(std::move(dir)), descriptors(files) {}

  // The host path and the creation values of a create's request.
  StoreStatus ReadCreation(std::span<const uint8_t> definition, std::span<const uint8_t> key,
                           std::string& path, FileSpec& creation) const {
    StoreStatus status = HostPathOfFileName(key, current_dir, path);
    return status != kStatusOk ? status : DecodeFileDefinition(definition, creation);
  }
  // What DispatchRequest asks of a store.
  StoreStatus Create(std::span<const uint8_t> definition, std::span<const uint8_t> key);
  StoreStatus Open(std::span<uint8_t> position_block, std::span<const uint8_t> key, bool read_only);
  StoreStatus RemoveCreated(std::span<const uint8_t> key);
  RecordFile* Find(std::span<const uint8_t> block) const { return handles.Find(block); }
  void Close(std::span<uint8_t> block);
  // Create Unplaced and Place Created File (record_manager/operations.h).
  StoreStatus CreateUnplaced(std::span<uint8_t> position_block, std::span<const uint8_t> definition,
                             std::span<const uint8_t> key);
  StoreStatus PlaceCreated(std::span<uint8_t> position_block);
  // Keeps the reason of a failed step for FailureReason; its status.
  StoreStatus Failed(StoreFailure failure) {
    fault = std::move(failure.why);
    return failure.status;
  }

  const std::string current_dir;
  LockDescriptors descriptors;  // outlives the handles
  // The files made by Create Unplaced that are open under their temporary
  // names, by handle; each is removed when its handle closes unplaced.
  // Declared before the handles, so that at the end these close first.
  struct Unplaced {
    const RecordFile* file;
    std::string path;
    std::unique_ptr<TemporaryFile> temporary;
  };
  std::vector<Unplaced> unplaced;
  HandleTableOf<RecordFile> handles;
  // The files this store created, by the file they were made as: only
  // those may be removed again.
  struct Made {
    std::string path;
    dev_t device;
    ino_t inode;
  };
  std::vector<Made> made;
  // What a side file of the last Open or Create that failed on one has
  // wrong, for FailureReason; empty otherwise.
  std::string fault;
};

StoreStatus RecordStore::Impl::Create(std::span<const uint8_t> definition,
                                      std::span<const uint8_t> key) {
  std::string path;
  FileSpec creation;
  StoreStatus status = ReadCreation(definition, key, path, creation);
  if (status != kStatusOk) return status;
  fault.clear();
  StoreResult<MadeFile> placed = CreateRecordFile(path, creation);
  if (!placed.ok()) return Failed(std::move(placed).TakeFailure());
  made.push_back({path, placed->device, placed->inode});
  return kStatusOk;
}

void RecordStore::Impl::Close(std::span<uint8_t> block) {
  std::unique_ptr<RecordFile> file = handles.Remove(block);
  auto it = std::find_if(unplaced.begin(), unplaced.end(),
                         [&](const Unplaced& u) { return u.file == file.get(); });
  file.reset();  // closed before its temporary name goes
  if (it != unplaced.end()) unplaced.erase(it);
}

StoreStatus RecordStore::Impl::CreateUnplaced(std::span<uint8_t> position_block,
                                              std::span<const uint8_t> definition,
                                              std::span<const uint8_t> key) {
  StoreStatus status = CheckFreeBlock(*this, position_block);
  if (status != kStatusOk) return status;
  std::string path;
  FileSpec creation;
  status = ReadCreation(definition, key, path, creation);
  if (status != kStatusOk) return status;
  fault.clear();
  // On a failure the temporary file goes with its object.
  auto temporary = std::make_unique<TemporaryFile>(path);
  StoreResult<void> built = BuildUnplacedRecordFile(path, creation, *temporary);
  if (!built.ok()) return Failed(std::move(built).TakeFailure());
  StoreResult<std::unique_ptr<RecordFile>> opened =
      RecordFile::Open(temporary->name(), false, descriptors);
  if (!opened.ok()) return Failed(std::move(opened).TakeFailure());
  unplaced.push_back({opened->get(), path, std::move(temporary)});
  handles.Add(std::move(opened).value(), position_block);
  return kStatusOk;
}

StoreStatus RecordStore::Impl::PlaceCreated(std::span<uint8_t> position_block) {
  RecordFile* open = handles.Find(position_block);
  if (open == nullptr) return kStatusFileNotOpen;
  auto it = std::find_if(unplaced.begin(), unplaced.end(),
                         [&](const Unplaced& u) { return u.file == open; });
  if (it == unplaced.end() || open->in_transaction()) return kStatusInvalidOperation;
  Unplaced entry = std::move(*it);
  unplaced.erase(it);
  handles.Remove(position_block).reset();  // closed: its log folded into the file
  fault.clear();
  if (LogLeftBehind(entry.temporary->name())) return kStatusIoError;
  MadeFile placed;
  StoreStatus status = entry.temporary->Place(placed.device, placed.inode);
  if (status == kStatusOk) made.push_back({entry.path, placed.device, placed.inode});
  if (status != kStatusFileExists) return status;
  // Beaten to the name: the file is opened again, unplaced, for the caller
  // to take its records from.
  StoreResult<std::unique_ptr<RecordFile>> reopened =
      RecordFile::Open(entry.temporary->name(), false, descriptors);
  if (!reopened.ok()) return reopened.status();
  entry.file = reopened->get();
  unplaced.push_back(std::move(entry));
  handles.Add(std::move(reopened).value(), position_block);
  fault = unplaced.back().path + " was made by another program meanwhile";
  return status;
}

StoreStatus RecordStore::Impl::RemoveCreated(std::span<const uint8_t> key) {
  std::string path;
  StoreStatus status = HostPathOfFileName(key, current_dir, path);
  if (status != kStatusOk) return status;
  auto it = std::find_if(made.begin(), made.end(), [&](const Made& m) { return m.path == path; });
  fault.clear();
  if (it == made.end()) return kStatusAccessDenied;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return kStatusIoError;
    made.erase(it);
    return kStatusFileNotFound;
  }
  if (it->device != st.st_dev || it->inode != st.st_ino) {
    fault = path + " is no longer the file this program made";
    return kStatusAccessDenied;
  }
  if (descriptors.InUse(st.st_dev, st.st_ino)) return kStatusFileLocked;
  // Checked empty inside a write transaction of its own, so that no other
  // process is writing into it meanwhile (one that is makes this wait
  // briefly, then answers 85), and removed before that transaction ends.
  StoreResult<std::unique_ptr<RecordFile>> opened = RecordFile::Open(path, false, descriptors);
  if (!opened.ok()) return Failed(std::move(opened).TakeFailure());
  std::unique_ptr<RecordFile> file = std::move(opened).value();
  status = file->BeginTransaction();
  uint32_t count = 0;
  if (status == kStatusOk) status = file->CountRecords(count);
  if (status == kStatusOk && count != 0) {
    fault = path + " holds " + std::to_string(count) + (count == 1 ? " record" : " records") +
            " another program stored meanwhile";
    status = kStatusAccessDenied;
  }
  if (status == kStatusOk) {
    made.erase(it);
    if (std::remove(path.c_str()) != 0) status = kStatusIoError;
  }
  // Only ends the check's transaction; its outcome is `status` already.
  (void)file->AbortTransaction();
  file.reset();
  if (status == kStatusOk) RemoveSideFiles(path);
  return status;
}

StoreStatus RecordStore::Impl::Open(std::span<uint8_t> position_block, std::span<const uint8_t> key,
                                    bool read_only) {
  std::string path;
  StoreStatus status = HostPathOfFileName(key, current_dir, path);
  if (status != kStatusOk) return status;
  fault.clear();
  StoreResult<std::unique_ptr<RecordFile>> opened = RecordFile::Open(path, read_only, descriptors);
  if (!opened.ok()) return Failed(std::move(opened).TakeFailure());
  handles.Add(std::move(opened).value(), position_block);
  return kStatusOk;
}

RecordStore::RecordStore(std::string current_dir, FileSystem& files)
    : impl_(std::make_unique<Impl>(std::move(current_dir), files)) {}

RecordStore::~RecordStore() = default;

void RecordStore::Install(Interrupts& interrupts) {
  InstallRecordManager(*this, interrupts, kRecordManagerSegment);
}

std::string RecordStore::FailureReason() const { return impl_->fault; }

StoreStatus RecordStore::Request(uint16_t operation, std::span<uint8_t> position_block,
                                 std::span<uint8_t> data, uint16_t& data_length,
                                 std::span<uint8_t> key, int8_t key_number) {
  // The local store's own operations, which DispatchRequest, shared by
  // both stores, does not know.
  if (operation == kOpCreateUnplaced)
    return impl_->CreateUnplaced(position_block,
                                 data.first(std::min<size_t>(data.size(), data_length)), key);
  if (operation == kOpPlaceCreatedFile) return impl_->PlaceCreated(position_block);
  static_assert(Store<Impl>);
  return DispatchRequest(*impl_, operation, position_block, data, data_length, key, key_number);
}

}  // namespace arpk
