// The record manager: record files kept durable in SQLite databases, reached
// through the record manager interrupt as the resident program was. A
// request names an operation, the caller's 128-byte position block (which
// names the open handle), a data buffer with its length, a key buffer and a
// key number, and answers a status (record_manager/store_status.h).
//
// A record file is an SQLite database in WAL mode:
//   file_spec: one row of creation values and a format version;
//   records(key REAL PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/dos/interrupts.h"
#include "platform/host/file_system.h"
#include "record_manager/entry_points.h"
#include "record_manager/operations.h"
#include "record_manager/record_requests.h"

namespace arpk {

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
  // path (only 0 exists; another answers 6), for Open the mode (kOpenNormal, or
  // kOpenReadOnly); Create ignores it and never replaces a file.
  // Transactions belong to the handle the position block names.
  StoreStatus Request(uint16_t operation, std::span<uint8_t> position_block,
                      std::span<uint8_t> data, uint16_t& data_length, std::span<uint8_t> key,
                      int8_t key_number) override;

  // The side file at fault in the last open or create that failed on one,
  // and what is wrong with it; empty when none was.
  std::string FailureReason() const override;

  // Installs the store as the handler of interrupt 7Bh, entry offset 0033h.
  // The handler reads the parameter block at DS:DX and the buffers it
  // addresses through `interrupts.memory()` (interrupt_handler.h). The store
  // must outlive the requests made through `interrupts`.
  void Install(Interrupts& interrupts);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace arpk
