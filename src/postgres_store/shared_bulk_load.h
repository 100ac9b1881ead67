// A new record file of the shared store made with all its records at
// once: its catalogue entry and its rows go in inside one transaction, the
// rows streamed with COPY in binary form, so that a large file loads at
// the server's own speed and other workstations see no file until the
// whole of it is committed. A load that ends any other way (a failure, a
// signal, the process killed, the connection lost) leaves nothing: the
// server rolls the transaction back, and the load can simply be tried
// again.
//
// Records are given in their stored form, each exactly the record length
// long; those of one key twice fail the load with 5 when it ends.
//
// The same load adds records to a file that exists already (BeginInto):
// inside one transaction that holds the file's writer lock, as a begin of
// the store takes it, so that writers still take turns. Its keys are read
// in key order alongside the records added (Holds), so that a caller with
// records in key order finds every number the file holds already, without
// a round trip per record: a window of the file's keys from the one asked
// for on, fetched when the keys asked for pass its end. The copy of the
// rows is ended before each fetch and started again after it (the
// connection does one thing at a time); only the window is held, so the
// memory stays bounded whatever the size of the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "postgres_store/pg_connection.h"
#include "postgres_store/pg_copy_in.h"
#include "record_manager/file_definition.h"
#include "record_manager/store_status.h"

namespace arpk {

class SharedBulkLoad {
 public:
  // Connects (the connection named `program`, see PgConnection::Connect),
  // makes the store's tables when they are missing, enters the
  // file `key` (a DOS-style path, as Create takes it) with the creation
  // values `definition` in the catalogue and starts the copy of its rows.
  // 59 when the file exists, 85 (passing) while another load of the same
  // name is under way; the failure says why a connection failed.
  static StoreResult<std::unique_ptr<SharedBulkLoad>> Begin(const std::string& conninfo,
                                                            const std::string& program,
                                                            std::chrono::milliseconds reply_limit,
                                                            std::span<const uint8_t> key,
                                                            std::span<const uint8_t> definition);
  // Connects and begins the transaction that adds records to the existing
  // file `key`, holding its writer lock, waiting a while (the server's
  // lock_timeout) for another writer's end. 12 when there is no such file,
  // 85 while another writer still holds it (the caller waits its turn).
  static StoreResult<std::unique_ptr<SharedBulkLoad>> BeginInto(
      const std::string& conninfo, const std::string& program,
      std::chrono::milliseconds reply_limit, std::span<const uint8_t> key);
  SharedBulkLoad(const SharedBulkLoad&) = delete;
  SharedBulkLoad& operator=(const SharedBulkLoad&) = delete;

  // Whether the file held a record of the key of `record` when the load
  // began (BeginInto only). Asked in ascending order of key, and each key
  // before its record is added: the keys of records added are never
  // found. A failure ends the load.
  StoreStatus Holds(const uint8_t* record, bool& held);
  // Adds one record. A failure ends the load.
  StoreStatus Add(const uint8_t* record);
  // Ends the copy and commits: the file appears with every record added.
  StoreStatus Commit();

  // Why the connection was lost or the server refused, for messages.
  const std::string& fault() const { return db_->fault(); }
  uint64_t added() const { return added_; }
  uint16_t record_length() const { return creation_.record_length; }

 private:
  SharedBulkLoad(std::unique_ptr<PgConnection> db, const FileSpec& creation)
      : db_(std::move(db)), creation_(creation), copy_(*db_) {}
  // A key as the file's index orders it: -0 is 0.
  double KeyOf(const uint8_t* record) const {
    const double key = creation_.KeyOf(record);
    return key == 0 ? 0 : key;
  }
  StoreStatus Enter(const std::string& name);
  // Finds the existing file `name` and takes its writer lock, in the
  // transaction begun.
  StoreStatus TakeFile(const std::string& name);
  // The copy of the rows, begun and ended; Commit ends the last one.
  StoreStatus StartCopy();
  StoreStatus EndCopy();
  // The next window of the file's keys, from `key` on.
  StoreStatus FetchKeys(double key);
  StoreStatus SendBuffer();
  // A failure ends the load: the connection goes, and the server rolls
  // back.
  StoreStatus Fail(StoreStatus status);

  std::unique_ptr<PgConnection> db_;
  FileSpec creation_;  // of the existing file, for BeginInto
  PgCopyIn copy_;
  uint64_t in_copy_ = 0;  // rows added in the copy under way
  int32_t file_id_ = 0;
  // The window of the existing file's keys: every key it holds in
  // [keys_from_, keys_to_], in order; keys_at_ the first not below the
  // last key asked for.
  bool existing_ = false;
  std::vector<double> keys_;
  size_t keys_at_ = 0;
  double keys_from_ = 0;
  double keys_to_ = 0;
  bool have_keys_ = false;
  std::vector<uint8_t> buffer_;  // rows not yet sent
  uint64_t added_ = 0;
  StoreStatus failed_ = kStatusOk;
};

}  // namespace arpk
