// Rows streamed to the server with COPY ... FROM STDIN on one connection:
// started, fed in blocks of bytes, ended. Every wait is the connection's
// own (short polls: a pending signal or the reply limit ends it, and the
// connection is closed for good). Each block is on the socket before the
// next is taken, so libpq never holds more than one block unsent and the
// memory a load takes stays bounded whatever its size.
#pragma once

#include <cstdint>
#include <span>

#include "postgres_store/pg_connection.h"
#include "record_manager/store_status.h"

namespace arpk {

class PgCopyIn {
 public:
  explicit PgCopyIn(PgConnection& db) : db_(db) {}

  // Sends the COPY statement `sql` and waits until the server takes data.
  StoreStatus Start(const char* sql);
  // Sends `bytes` of the copy's data.
  StoreStatus Put(std::span<const uint8_t> bytes);
  // Ends the data and waits for the server's verdict; `rows` the rows it
  // took.
  StoreStatus End(uint64_t& rows);
  // Started, and neither ended nor refused by the server since.
  bool copying() const { return copying_; }

 private:
  using Deadline = std::chrono::steady_clock::time_point;
  Deadline NextDeadline() const { return std::chrono::steady_clock::now() + db_.reply_limit_; }
  // Sends what libpq holds, taking in what the server says meanwhile.
  StoreStatus Flush();
  // The statement's results once the copy is over (ended, or refused by
  // the server on the way): the first failure, else the last result.
  StoreStatus Results(uint64_t* rows);
  StoreStatus Lost();

  PgConnection& db_;
  bool copying_ = false;
};

}  // namespace arpk
