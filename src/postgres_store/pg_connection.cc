// A libpq connection of the shared store; see pg_connection.h.
#include "postgres_store/pg_connection.h"

#include <arpa/inet.h>

#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "postgres_store/pg_hosts.h"
#include "postgres_store/socket_wait.h"

namespace arpk {
namespace {

// The server's side of the same: the session asks the server to notice a
// workstation that has gone (no answer to keepalives 10 s after the last
// word, or data unacknowledged for 15 s, also while a statement runs) and
// to end a transaction left idle for 60 s, so that its locks go within
// that time. A value the server's configuration or the connection string
// gives is kept; a server without one of them ignores it.
constexpr const char* kDeadPeerSql =
    "SELECT pg_catalog.set_config(s.name, s.value, false) FROM (VALUES "
    "('tcp_keepalives_idle', '10'), ('tcp_keepalives_interval', '5'), "
    "('tcp_keepalives_count', '3'), ('tcp_user_timeout', '15000'), "
    "('client_connection_check_interval', '5000'), "
    "('idle_in_transaction_session_timeout', '60000')) AS s(name, value) "
    "JOIN pg_catalog.pg_settings p ON p.name = s.name WHERE p.source = 'default'";

uint64_t FromNetwork64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

std::string ToNetwork64(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 7; i >= 0; --i, v >>= 8) s[i] = static_cast<char>(v & 0xFF);
  return s;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

StoreStatus StatusOfSqlState(std::string_view state, bool& passing) {
  passing = false;
  if (state == "40001" || state == "40P01" || state == "55P03" || state == "53300" ||
      state == "57P03") {
    passing = true;
    return kStatusFileLocked;
  }
  if (state == "23505") return kStatusDuplicateKey;
  if (state == "42501") return kStatusAccessDenied;
  if (state == "53100") return kStatusDiskFull;
  if (state == "42P01") return kStatusFileNotFound;  // no catalogue yet: no file either
  if (state == "25006") return kStatusAccessDenied;  // read-only transaction
  return kStatusIoError;
}

// Whether a string libpq could not parse may hold a password: it names the
// keyword, or it is a URI with a password after the user ("user:pw@").
bool MayHoldPassword(std::string_view conninfo) {
  std::string lower(conninfo);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (Contains(lower, "password")) return true;
  const size_t scheme = lower.find("://");
  if (scheme == std::string::npos) return false;
  const size_t at = lower.find('@', scheme);
  return at != std::string::npos && lower.find(':', scheme + 3) < at;
}

// libpq's reason for a string it cannot parse, on one line. Its quotes
// hold pieces of the string; where that may hold a password they are
// left out.
std::string ParseReason(const char* message, const std::string& conninfo) {
  std::string text = OneLineReason(message, nullptr);
  if (message == nullptr || *message == '\0') return "libpq gave no reason";
  if (!MayHoldPassword(conninfo)) return text;
  std::string kept, piece;
  bool quoted = false;
  for (char c : text) {
    if (c == '"' && !quoted) {
      quoted = true;
      piece.clear();
    } else if (c == '"') {
      // A lone character ("=") tells what is missing and holds no secret.
      kept += piece.size() <= 1 ? "\"" + piece + "\"" : "\"...\"";
      quoted = false;
    } else if (quoted) {
      piece.push_back(c);
    } else {
      kept.push_back(c);
    }
  }
  if (quoted) kept += "\"...";
  return kept;
}

// The server's reason for a failed statement, without the statement's
// text it quotes: "ERROR:  permission denied for schema arpk". Empty when
// `r` holds none, or only an error libpq made up itself (a connection
// closed).
std::string ServerWord(const PGresult* r) {
  const char* primary = r ? Pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (primary == nullptr) return "";
  const char* severity = Pq().PQresultErrorField(r, PG_DIAG_SEVERITY);
  return std::string(severity ? severity : "ERROR") + ":  " + primary;
}

std::string ServerReason(const PGresult* r) {
  std::string word = ServerWord(r);
  return word.empty() && r != nullptr ? Pq().PQresultErrorMessage(r) : word;
}

// What the server said before a connection libpq found closed ("FATAL:
// terminating connection due to administrator command"): it may still
// wait, unread, behind the end of the connection. Empty when it said
// nothing.
std::string ServerWordOnLoss(PGconn* conn) {
  if (conn == nullptr || Pq().PQstatus(conn) != CONNECTION_BAD) return "";
  std::string word;
  for (int i = 0; i < 8; ++i) {
    PgResult r(Pq().PQgetResult(conn));
    if (r.get() == nullptr) break;
    if (word.empty()) word = ServerWord(r.get());
  }
  return word;
}
}  // namespace

PgParams& PgParams::Int(int32_t v) {
  uint32_t n = htonl(static_cast<uint32_t>(v));
  values_.emplace_back(reinterpret_cast<const char*>(&n), 4);
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::Bigint(int64_t v) {
  values_.push_back(ToNetwork64(static_cast<uint64_t>(v)));
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::Double(double v) {
  values_.push_back(ToNetwork64(std::bit_cast<uint64_t>(v)));
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::Bytes(std::span<const uint8_t> v) {
  values_.emplace_back(reinterpret_cast<const char*>(v.data()), v.size());
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::Text(const std::string& v) {
  values_.push_back(v);
  formats_.push_back(0);
  return *this;
}

PgResult& PgResult::operator=(PgResult&& o) noexcept {
  if (this != &o) {
    if (r_) Pq().PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

int PgResult::affected() const {
  const char* n = r_ ? Pq().PQcmdTuples(r_) : "";
  return *n ? std::atoi(n) : 0;
}

double PgResult::Double(int row, int col) const {
  return std::bit_cast<double>(
      FromNetwork64(reinterpret_cast<const uint8_t*>(Pq().PQgetvalue(r_, row, col))));
}

int64_t PgResult::Bigint(int row, int col) const {
  return static_cast<int64_t>(
      FromNetwork64(reinterpret_cast<const uint8_t*>(Pq().PQgetvalue(r_, row, col))));
}

int32_t PgResult::Int(int row, int col) const {
  uint32_t n;
  std::memcpy(&n, Pq().PQgetvalue(r_, row, col), 4);
  return static_cast<int32_t>(ntohl(n));
}

bool PgResult::Bool(int row, int col) const { return Pq().PQgetvalue(r_, row, col)[0] != 0; }

std::span<const uint8_t> PgResult::Bytes(int row, int col) const {
  return {reinterpret_cast<const uint8_t*>(Pq().PQgetvalue(r_, row, col)),
          static_cast<size_t>(Pq().PQgetlength(r_, row, col))};
}

StoreResult<std::unique_ptr<PgConnection>> PgConnection::Connect(
    const std::string& conninfo, const std::string& program,
    std::chrono::milliseconds reply_limit) {
  if (StatusOr<const LibPq*> loaded = LoadLibPq(); !loaded.ok())
    return StoreFailure{kStatusIoError, loaded.status().message()};
  const auto overall = std::chrono::steady_clock::now() + reply_limit;
  PGconn* conn = nullptr;
  StoreFailure failure;  // of every host tried, in turn
  for (const HostAttempt& attempt : HostAttempts(conninfo, program)) {
    StoreResult<PGconn*> one = ConnectOne(attempt, overall, reply_limit);
    if (one.ok()) {
      conn = *one;
      break;
    }
    if (one.failure().why.empty()) return kStatusIoError;  // a signal: no reason, no next host
    failure.passing = failure.passing || one.failure().passing;
    failure.why += (failure.why.empty() ? "" : "; ") + one.failure().why;
    if (std::chrono::steady_clock::now() >= overall) break;
  }
  if (conn == nullptr) return failure;
  auto fail = [&](std::string why) {
    Pq().PQfinish(conn);
    return StoreFailure{kStatusIoError, std::move(why)};
  };
  if (Pq().PQsetnonblocking(conn, 1) != 0)
    return fail(OneLineReason(Pq().PQerrorMessage(conn), nullptr));
  std::unique_ptr<PgConnection> db(new PgConnection(conn, reply_limit));
  // libpq writes the server's notices and warnings (such as the one a
  // server shutting down sends) to standard error, over the program's
  // screen; they are not shown. A FATAL error that reaches an idle
  // connection comes this way too: it is kept, as the reason the
  // connection is lost.
  Pq().PQsetNoticeReceiver(
      conn,
      [](void* self, const PGresult* notice) {
        const char* severity = Pq().PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
        if (severity != nullptr && std::strcmp(severity, "FATAL") == 0)
          static_cast<PgConnection*>(self)->farewell_ = ServerWord(notice);
      },
      db.get());
  // The store's one schema: the first schema of the search_path (the
  // setting's or the role's) that exists, that this role may use and that
  // is not one of the server's own. Every name here is qualified, as the
  // search_path is not yet safe. A row lock another handle's transaction
  // holds is waited for briefly, then refused (a passing condition).
  PgResult r = db->Exchange(Pq().PQsendQueryParams(
      conn,
      "SELECT pg_catalog.current_setting('search_path'), "
      "pg_catalog.set_config('lock_timeout', '2s', false), p.s::pg_catalog.text "
      "FROM (SELECT 1) AS one LEFT JOIN "
      "pg_catalog.unnest(pg_catalog.current_schemas(false)) WITH ORDINALITY AS p(s, i) ON true "
      "ORDER BY p.i",
      0, nullptr, nullptr, nullptr, nullptr, 0));
  auto failed = [&](const PgResult& result) {
    return StoreFailure{kStatusIoError,
                        db->fault_.empty() && result.get() != nullptr
                            ? OneLineReason(Pq().PQresultErrorMessage(result.get()), nullptr)
                            : db->fault_,
                        db->passing_};
  };
  if (r.get() == nullptr || Pq().PQresultStatus(r.get()) != PGRES_TUPLES_OK || r.rows() < 1)
    return failed(r);
  for (int row = 0; row < r.rows() && db->schema_.empty(); ++row) {
    if (r.IsNull(row, 2)) continue;
    std::string_view name = Pq().PQgetvalue(r.get(), row, 2);
    if (!name.starts_with("pg_") && name != "information_schema") db->schema_ = name;
  }
  if (db->schema_.empty()) {
    return StoreFailure{kStatusIoError, std::string("the search_path (") +
                                            Pq().PQgetvalue(r.get(), 0, 0) +
                                            ") names no schema that exists and that this role "
                                            "may use"};
  }
  // From now on only the server's own functions and types are found
  // unqualified, and the store's tables only in its schema: nothing
  // another role creates elsewhere is ever found.
  const std::string path = "pg_catalog, " + QuotedIdentifier(db->schema_);
  const char* path_value[] = {path.c_str()};
  r = db->Exchange(Pq().PQsendQueryParams(conn,
                                          "SELECT pg_catalog.set_config('search_path', $1, false)",
                                          1, nullptr, path_value, nullptr, nullptr, 0));
  if (r.get() == nullptr || Pq().PQresultStatus(r.get()) != PGRES_TUPLES_OK) return failed(r);
  if (db->Command(kDeadPeerSql) != kStatusOk)
    return StoreFailure{kStatusIoError, db->fault_, db->passing_};
  return db;
}

void PgConnection::Lose(const std::string& why) {
  std::string word = ServerWordOnLoss(conn_);
  if (word.empty() && !why.empty()) word = farewell_;
  fault_ = word.empty() ? why : word;
  Pq().PQfinish(conn_);
  conn_ = nullptr;
}

bool PgConnection::AwaitSocket(bool write, std::chrono::steady_clock::time_point deadline) {
  switch (WaitForSocket(Pq().PQsocket(conn_), true, write, deadline)) {
    case SocketWait::kReady:
      return true;
    case SocketWait::kSignalled:
      Lose("");
      return false;
    case SocketWait::kTimedOut:
      break;
  }
  Lose("no answer from the server within " + SecondsText(reply_limit_));
  return false;
}

PgResult PgConnection::Exchange(int sent) {
  if (!sent) {
    LoseToLibpq();
    return PgResult();
  }
  const auto deadline = std::chrono::steady_clock::now() + reply_limit_;
  for (;;) {
    int flushed = Pq().PQflush(conn_);
    if (flushed == 0) break;
    if (flushed < 0) {
      LoseToLibpq();
      return PgResult();
    }
    if (!AwaitSocket(true, deadline)) return PgResult();
    // The server may answer before it has read everything.
    if (Pq().PQconsumeInput(conn_) == 0) {
      LoseToLibpq();
      return PgResult();
    }
  }
  PgResult kept;
  for (;;) {
    while (Pq().PQisBusy(conn_)) {
      if (!AwaitSocket(false, deadline)) return PgResult();
      if (Pq().PQconsumeInput(conn_) == 0) {
        // The server's word before it closed (a FATAL error already
        // taken in) says why, rather than libpq's note of the close.
        std::string word = ServerWord(kept.get());
        Lose(word.empty() ? OneLineReason(Pq().PQerrorMessage(conn_), nullptr) : word);
        return PgResult();
      }
    }
    PgResult r(Pq().PQgetResult(conn_));
    if (r.get() == nullptr) break;
    ExecStatusType st = Pq().PQresultStatus(kept.get());
    if (kept.get() == nullptr || st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
      kept = std::move(r);
  }
  if (kept.get() == nullptr) LoseToLibpq();
  return kept;
}

StoreStatus PgConnection::Failed(const PGresult* r) {
  passing_ = false;
  const std::string said = ServerReason(r);
  const char* told = said.c_str();
  if (!alive()) {
    // The server's own word on why it ended the connection (an
    // administrator's command, a shutdown) says more than libpq's note
    // that it was closed.
    std::string word = ServerWord(r);
    if (word.empty()) word = ServerWordOnLoss(conn_);
    if (word.empty()) word = farewell_;
    if (!word.empty())
      fault_ = OneLineReason(word.c_str(), nullptr);
    else if (fault_.empty() && conn_ != nullptr)
      fault_ = OneLineReason(Pq().PQerrorMessage(conn_), nullptr);
    return kStatusIoError;
  }
  const char* state = r ? Pq().PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  StoreStatus status = state ? StatusOfSqlState(state, passing_) : kStatusIoError;
  // The server's reason stays for a failure it explains (no right to a
  // table or schema, a full disk, a fault); a status that says all (a
  // duplicate, no such file, a passing conflict) needs none.
  if ((status == kStatusIoError || status == kStatusAccessDenied || status == kStatusDiskFull) &&
      *told != '\0')
    fault_ = OneLineReason(told, nullptr);
  return status;
}

StoreStatus PgConnection::StatusOf(const PgResult& r) {
  ExecStatusType st = Pq().PQresultStatus(r.get());
  return st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK ? kStatusOk : Failed(r.get());
}

void PgConnection::DropSentAhead() {
  if (!sent_ahead_) return;
  // The answer is dropped; a failure stays noted in fault() and passing().
  (void)Collect();
}

bool PgConnection::BeginRequest() {
  passing_ = false;
  DropSentAhead();
  if (!alive()) return false;
  fault_.clear();
  return true;
}

void PgConnection::LoseToLibpq() { Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr)); }

void PgConnection::SentAhead(int sent) {
  if (!sent) {
    LoseToLibpq();
    return;
  }
  sent_ahead_ = true;
  // Whatever of it does not fit the socket now is sent by Absorb or Collect.
  if (Pq().PQflush(conn_) < 0) LoseToLibpq();
}

StoreStatus PgConnection::Prepare(const char* name, const char* sql) {
  if (!BeginRequest()) return kStatusIoError;
  if (auto known = prepared_.find(name); known != prepared_.end()) {
    if (known->second == sql) return kStatusOk;
    fault_ = std::string("statement ") + name + " prepared twice with different text";
    return kStatusIoError;
  }
  PgResult r = Exchange(Pq().PQsendPrepare(conn_, name, sql, 0, nullptr));
  if (Pq().PQresultStatus(r.get()) != PGRES_COMMAND_OK) return Failed(r.get());
  prepared_.emplace(name, sql);
  return kStatusOk;
}

StoreResult<PgResult> PgConnection::Run(const char* name, const PgParams& params) {
  Send(name, params);
  return Collect();
}

void PgConnection::Send(const char* name, const PgParams& params) {
  if (!BeginRequest()) return;
  const int n = static_cast<int>(params.values_.size());
  const char* values[8];
  int lengths[8];
  for (int i = 0; i < n && i < 8; ++i) {
    values[i] = params.values_[i].data();
    lengths[i] = static_cast<int>(params.values_[i].size());
  }
  SentAhead(Pq().PQsendQueryPrepared(conn_, name, n, values, lengths, params.formats_.data(), 1));
}

void PgConnection::SendText(const std::string& sql) {
  if (BeginRequest()) SentAhead(Pq().PQsendQuery(conn_, sql.c_str()));
}

void PgConnection::Absorb() {
  // A fault found here is found again, and reported, by Collect.
  if (sent_ahead_ && alive() && Pq().PQflush(conn_) >= 0) Pq().PQconsumeInput(conn_);
}

StoreResult<PgResult> PgConnection::Collect() {
  passing_ = false;
  const bool sent = sent_ahead_;
  sent_ahead_ = false;
  if (!sent || !alive()) {
    // Failed notes the lost connection's reason; the answer is 2 whatever
    // status it gives.
    (void)Failed(nullptr);
    return StoreFailure{kStatusIoError, fault_, passing_};
  }
  PgResult r = Exchange(1);
  const StoreStatus status = StatusOf(r);
  if (status != kStatusOk) return StoreFailure{status, fault_, passing_};
  return r;
}

StoreStatus PgConnection::Command(const char* sql) {
  if (!BeginRequest()) return kStatusIoError;
  PgResult r = Exchange(Pq().PQsendQuery(conn_, sql));
  return StatusOf(r);
}

std::string QuotedIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

void PgConnection::Rollback() {
  if (!in_transaction()) return;
  std::string why = fault_;
  if (Command("ROLLBACK") == kStatusOk) fault_ = std::move(why);
}

std::string OneLineReason(const char* message, const char* password) {
  std::string text = message ? message : "";
  if (password != nullptr && *password != '\0') {
    const std::string secret = password;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
      text.replace(at, secret.size(), "***");
  }
  std::string line;
  for (char c : text) {
    bool space = c == '\n' || c == '\t' || c == '\r';
    if (space) c = ' ';
    if (space && (line.empty() || line.back() == ' ')) continue;
    line.push_back(c);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? "the server could not be reached" : line;
}

StatusOr<ConnectionPassword> ConnectionStringPassword(const std::string& conninfo,
                                                      std::string* why) {
  if (StatusOr<const LibPq*> loaded = LoadLibPq(); !loaded.ok()) return loaded.status();
  char* parse_error = nullptr;
  PQconninfoOption* options = Pq().PQconninfoParse(conninfo.c_str(), &parse_error);
  if (options == nullptr) {
    if (why != nullptr) *why = ParseReason(parse_error, conninfo);
    Pq().PQfreemem(parse_error);
    return ConnectionPassword::kUnreadable;
  }
  Pq().PQfreemem(parse_error);
  ConnectionPassword password = ConnectionPassword::kNone;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && *o->val != '\0')
      password = ConnectionPassword::kNamed;
  }
  Pq().PQconninfoFree(options);
  return password;
}

}  // namespace arpk
