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
  // 59 when the file exists, 85 (`failure.passing`) while another load of
  // the same name is under way; `failure` says why a connection failed.
  static StoreStatus Begin(const std::string& conninfo, const std::string& program,
                           std::chrono::milliseconds reply_limit, std::span<const uint8_t> key,
                           std::span<const uint8_t> definition,
                           std::unique_ptr<SharedBulkLoad>& out, PgFailure& failure);
  SharedBulkLoad(const SharedBulkLoad&) = delete;
  SharedBulkLoad& operator=(const SharedBulkLoad&) = delete;

  // Adds one record. A failure ends the load.
  StoreStatus Add(const uint8_t* record);
  // Ends the copy and commits: the file appears with every record added.
  StoreStatus Commit();

  // Why the connection was lost or the server refused, for messages.
  const std::string& fault() const { return db_->fault(); }
  uint64_t added() const { return added_; }

 private:
  SharedBulkLoad(std::unique_ptr<PgConnection> db, const FileSpec& creation)
      : db_(std::move(db)), creation_(creation), copy_(*db_) {}
  StoreStatus Enter(const std::string& name);
  StoreStatus SendBuffer();
  // A failure ends the load: the connection goes, and the server rolls
  // back.
  StoreStatus Fail(StoreStatus status);

  std::unique_ptr<PgConnection> db_;
  const FileSpec creation_;
  PgCopyIn copy_;
  int32_t file_id_ = 0;
  std::vector<uint8_t> buffer_;  // rows not yet sent
  uint64_t added_ = 0;
  StoreStatus failed_ = kStatusOk;
};

}  // namespace arpk
