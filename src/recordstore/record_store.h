// The record manager: record files kept durable in SQLite databases, reached
// through the record manager interrupt as the resident program was. A
// request names an operation, the caller's 128-byte position block (which
// names the open handle), a data buffer with its length, a key buffer and a
// key number, and answers a status (store_status.h).
//
// A record file is an SQLite database in WAL mode:
//   file_spec: one row of creation values and a format version;
//   records(key REAL PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/dos/file_system.h"
#include "platform/dos/interrupts.h"
#include "record_manager/entry_points.h"
#include "recordstore/record_requests.h"

namespace arpk {

// Operation codes; a get plus kLockBias asks for a single-record lock
// without wait.
enum StoreOperation : uint16_t {
  kOpOpen = 0,
  kOpClose = 1,
  kOpInsert = 2,
  kOpUpdate = 3,
  kOpDelete = 4,
  kOpGetEqual = 5,
  kOpGetNext = 6,
  kOpGetPrevious = 7,
  kOpGetLessThan = 10,
  kOpGetFirst = 12,
  kOpGetLast = 13,
  kOpCreate = 14,
  kOpStat = 15,  // the creation values and the record count, in the creation buffer layout
  kOpBeginTransaction = 19,
  kOpEndTransaction = 20,
  kOpAbortTransaction = 21,
  kOpUnlock = 27,
  // Removes a file that this store created and that holds no records, with
  // the file name in the key buffer like Create: 0 removed; 46 not created
  // by this store (or replaced since) or not empty; 85 open on a handle of
  // this store, or (shared store) in use by another's transaction; 12 gone.
  // For a tool undoing its own failed creation, as the record manager had
  // no operation to remove a file.
  kOpRemoveCreatedFile = 90,
  kLockBias = 200,
};

class RecordStore : public RecordRequests {
 public:
  // DOS-style file names are taken relative to `current_dir`. The lock
  // descriptors of the files are opened, locked and closed through `files`.
  explicit RecordStore(std::string current_dir, FileSystem& files = RealFileSystem());
  ~RecordStore() override;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // One request. `data` is the caller's buffer and `data_length` on entry
  // the length the caller gave; a request uses no more of the buffer than
  // both allow, and answers 22 when that is too little for it. A get sets
  // `data_length` to the length of the data returned (0 when it fails);
  // other operations leave it. `key` holds the key, or the file name for
  // Open and Create. `key_number` is the signed key-number byte: the key
  // path (only 0 exists; another answers 6), for Open the mode (0, or -2
  // for read-only); Create ignores it and never replaces a file.
  // Transactions belong to the handle the position block names.
  int16_t Request(uint16_t operation, std::span<uint8_t> position_block, std::span<uint8_t> data,
                  uint16_t& data_length, std::span<uint8_t> key, int8_t key_number) override;

  // Installs the store as the handler of interrupt 7Bh, entry offset 0033h.
  // The handler reads the parameter block at DS:DX and the buffers it
  // addresses through `interrupts.memory()` (parameter_block.h). The store
  // must outlive the requests made through `interrupts`.
  void Install(Interrupts& interrupts);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace arpk
