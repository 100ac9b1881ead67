// One libpq connection of the shared store: connecting with the operator's
// connection string (our timeouts as defaults it may override; its hosts
// one by one, pg_hosts.h), asking the server to notice a dead peer, prepared
// statements with binary parameters and results, and how a failure becomes
// a store status. Every exchange with the server runs on a non-blocking
// socket in short polls: it gives up when a signal is pending (SIGINT,
// SIGHUP, SIGTERM) or when no answer came within its limit, and the
// connection is then closed for good. Why a connection failed or was lost
// (the server's or libpq's own words, with no password in them) is kept for
// the program to report; nothing of the connection string is ever shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "postgres_store/libpq_library.h"
#include "record_manager/store_status.h"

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
  ~PgResult() {
    if (r_) Pq().PQclear(r_);
  }

  int rows() const { return r_ ? Pq().PQntuples(r_) : 0; }
  int affected() const;  // rows an INSERT, UPDATE or DELETE changed
  bool IsNull(int row, int col) const { return Pq().PQgetisnull(r_, row, col) != 0; }
  double Double(int row, int col) const;
  int64_t Bigint(int row, int col) const;
  int32_t Int(int row, int col) const;
  bool Bool(int row, int col) const;
  std::span<const uint8_t> Bytes(int row, int col) const;
  const PGresult* get() const { return r_; }

 private:
  PGresult* r_;
};

// How long a round trip waits for the server's answer unless told
// otherwise (ARPK_SHARED_TIMEOUT).
constexpr std::chrono::milliseconds kDefaultReplyLimit{60'000};
// How long connecting waits for each host when the connection string sets
// no connect_timeout (or sets 0: the wait is never unbounded).
constexpr int kDefaultConnectSeconds = 5;

class PgConnection {
 public:
  // Loads libpq when it is not yet loaded, connects, waiting at most
  // connect_timeout seconds for each host of the string (in turn, as libpq
  // does) and at most `reply_limit` in all, and takes the store's schema:
  // the first of the search_path that exists, that this role may use and
  // that is not the server's own (pg_*, information_schema). The session's
  // search_path is then that schema after pg_catalog, and nothing else. The
  // connection is named `program` (application_name) unless the string or
  // PGAPPNAME names it, and asks the server to notice a dead peer (see
  // kDeadPeerSql). A failure is kStatusIoError with libpq's reason on one
  // line (also when libpq could not be loaded, or no schema was found; for
  // several hosts, each host's reason; none when a signal ended the wait),
  // passing when the server refused for the moment (too many clients, or
  // connections for the role or database; starting up).
  static StoreResult<std::unique_ptr<PgConnection>> Connect(const std::string& conninfo,
                                                            const std::string& program,
                                                            std::chrono::milliseconds reply_limit);
  ~PgConnection() {
    if (conn_) Pq().PQfinish(conn_);
  }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Prepares `sql` under `name` once for this connection: again for the
  // same name and text it does nothing (a connection may serve one handle
  // after another); for another text under a known name it fails with 2.
  StoreStatus Prepare(const char* name, const char* sql);
  // Runs a prepared statement: its answer, or the failure (with fault()
  // and passing() of the connection in it).
  StoreResult<PgResult> Run(const char* name, const PgParams& params);
  // Runs a statement of text that takes no parameters (BEGIN, SET, ...).
  StoreStatus Command(const char* sql);
  // Rolls back the transaction a failure has spoilt, keeping fault() of
  // that failure (unless the rollback fails too); outside a transaction,
  // or on a lost connection, it does nothing.
  void Rollback();

  // A prepared statement sent ahead: Send returns once it is on its way,
  // Absorb takes in what the server has sent of its answer so far (without
  // waiting, so that the server goes on sending while the caller works),
  // and Collect waits for the whole answer, at most the reply limit from
  // the call, as Run does. At most one is on its way: Prepare, Run and
  // Command first wait for it and drop its answer.
  void Send(const char* name, const PgParams& params);
  // Sends a string of statements of text, as Send sends a prepared one;
  // Collect answers the first failed result, else the last one.
  void SendText(const std::string& sql);
  void Absorb();
  StoreResult<PgResult> Collect();

  // The last failure was a passing condition (a serialization conflict, a
  // lock not granted in time, a busy server).
  bool passing() const { return passing_; }
  // The connection still stands; once lost (or given up) it stays lost,
  // answering 2.
  bool alive() const { return conn_ != nullptr && Pq().PQstatus(conn_) == CONNECTION_OK; }
  // libpq's view: inside a transaction block.
  bool in_transaction() const { return alive() && Pq().PQtransactionStatus(conn_) != PQTRANS_IDLE; }
  // Inside a transaction block, or a statement's answer still to come:
  // work that must stand outside a transaction needs another connection.
  bool busy() const { return sent_ahead_ || in_transaction(); }
  int backend_pid() const { return Pq().PQbackendPID(conn_); }
  // The store's schema, as the server names it (unquoted).
  const std::string& schema() const { return schema_; }
  // Why the connection was lost, or why the last statement failed with 2;
  // empty when nothing went wrong or a signal ended the wait.
  const std::string& fault() const { return fault_; }

 private:
  friend class PgCopyIn;  // streams a COPY on this connection's socket
  PgConnection(PGconn* conn, std::chrono::milliseconds reply_limit)
      : conn_(conn), reply_limit_(reply_limit) {}
  StoreStatus Failed(const PGresult* r);
  // Sends what libpq holds and collects the answer of the statement `sent`
  // (libpq's return of the send): the first failed result of a string of
  // statements, else the last one. Null when the connection was lost, gave
  // no answer in time or a signal arrived; it is closed then.
  PgResult Exchange(int sent);
  // Waits for the socket until `deadline`; false (the connection closed)
  // when the wait ended without it.
  bool AwaitSocket(bool write, std::chrono::steady_clock::time_point deadline);
  void Lose(const std::string& why);
  // Closes the connection for good with libpq's own reason.
  void LoseToLibpq();
  // Readies the connection for a new request: the last failure forgotten,
  // the statement sent ahead (if any) waited for and dropped; false when
  // the connection is lost.
  bool BeginRequest();
  // Notes the statement libpq was handed (`sent` libpq's return of the
  // send) as sent ahead, and puts on the socket what fits now.
  void SentAhead(int sent);
  // Waits for the statement sent ahead, if any, and drops its answer.
  void DropSentAhead();
  // The status of a statement's answer `r` (kStatusOk for rows or a
  // command done).
  StoreStatus StatusOf(const PgResult& r);

  PGconn* conn_;
  const std::chrono::milliseconds reply_limit_;
  bool passing_ = false;
  std::string fault_;
  bool sent_ahead_ = false;                      // a statement's answer is still to be read
  std::map<std::string, std::string> prepared_;  // statement name -> text
  std::string farewell_;  // a FATAL error the server sent while no statement ran
  std::string schema_;
};

// `name` as an SQL identifier in double quotes, for statements and the
// search_path.
std::string QuotedIdentifier(std::string_view name);

// libpq's message on one line, without the password `password` (if any).
std::string OneLineReason(const char* message, const char* password);

// What a connection string says of a password: a string that names one is
// refused, as passwords belong in libpq's password file or PGPASSWORD.
enum class ConnectionPassword {
  kUnreadable,  // libpq cannot parse the string
  kNone,
  kNamed,
};

// Reads `conninfo` for a password. Loads libpq first, and fails when it
// cannot. For a string libpq cannot parse, `why` (when given) gets libpq's
// reason on one line; where the string may hold a password, the parts of
// the string the reason quotes are left out.
StatusOr<ConnectionPassword> ConnectionStringPassword(const std::string& conninfo,
                                                      std::string* why = nullptr);

}  // namespace arpk
