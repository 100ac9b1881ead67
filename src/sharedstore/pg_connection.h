// One libpq connection of the shared store: connecting with the operator's
// connection string (our timeouts as defaults it may override), prepared
// statements with binary parameters and results, and how a failure becomes
// a store status. Nothing of a connection string or of the server's error
// text is ever shown, logged or written: only statuses leave this file.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "recordstore/store_status.h"

namespace arpk {

// One statement parameter in its binary form (network byte order).
class PgParams {
 public:
  PgParams& Int(int32_t v);
  PgParams& Bigint(int64_t v);
  PgParams& Double(double v);
  PgParams& Bytes(std::span<const uint8_t> v);
  PgParams& Text(const std::string& v);

 private:
  friend class PgConnection;
  std::vector<std::string> values_;
  std::vector<int> formats_;
};

// A result in binary form; frees itself.
class PgResult {
 public:
  explicit PgResult(PGresult* r = nullptr) : r_(r) {}
  PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgResult& operator=(PgResult&& o) noexcept;
  ~PgResult() { PQclear(r_); }

  int rows() const { return r_ ? PQntuples(r_) : 0; }
  int affected() const;  // rows an INSERT, UPDATE or DELETE changed
  bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  double Double(int row, int col) const;
  int64_t Bigint(int row, int col) const;
  int32_t Int(int row, int col) const;
  bool Bool(int row, int col) const;
  std::span<const uint8_t> Bytes(int row, int col) const;
  const PGresult* get() const { return r_; }

 private:
  PGresult* r_;
};

class PgConnection {
 public:
  // Connects. On failure `out` stays empty and `passing` tells a server
  // that refuses for the moment (too many clients, starting up) from one
  // that cannot be reached (kStatusIoError either way).
  static StoreStatus Connect(const std::string& conninfo, std::unique_ptr<PgConnection>& out,
                             bool& passing);
  ~PgConnection() { PQfinish(conn_); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Prepares `sql` under `name` once for this connection.
  StoreStatus Prepare(const char* name, const char* sql);
  // Runs a prepared statement; `status` kStatusOk, or the status of the
  // failure (and passing() then says whether trying again later may help).
  PgResult Run(const char* name, const PgParams& params, StoreStatus& status);
  // Runs a statement of text that takes no parameters (BEGIN, SET, ...).
  StoreStatus Command(const char* sql);

  // The last failure was a passing condition (a serialization conflict, a
  // lock not granted in time, a busy server).
  bool passing() const { return passing_; }
  // The connection still stands; once lost it stays lost, answering 2.
  bool alive() const { return PQstatus(conn_) == CONNECTION_OK; }
  // libpq's view: inside a transaction block.
  bool in_transaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }
  int backend_pid() const { return PQbackendPID(conn_); }

 private:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  StoreStatus Failed(const PGresult* r);

  PGconn* conn_;
  bool passing_ = false;
};

// Whether a connection string names a password; such a setting is refused,
// as passwords belong in libpq's password file or PGPASSWORD. False also for
// a string libpq cannot parse (`valid` false then).
bool ConnectionStringHoldsPassword(const std::string& conninfo, bool& valid);

}  // namespace arpk
