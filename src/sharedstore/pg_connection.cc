// A libpq connection of the shared store; see pg_connection.h.
#include "sharedstore/pg_connection.h"

#include <arpa/inet.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sharedstore/socket_wait.h"

namespace arpk {
namespace {

// Defaults the connection string may override: a workstation never waits
// long for a server that has gone, and notices a dead link.
constexpr const char* kDefaultKeywords[] = {"connect_timeout",     "keepalives_idle",
                                            "keepalives_interval", "keepalives_count",
                                            "tcp_user_timeout",    "application_name"};
constexpr const char* kDefaultValues[] = {"5", "10", "5", "3", "15000", "arpk01"};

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

// The server's word for a passing refusal of a new connection; libpq gives
// no SQLSTATE for a failed connection, so the (English) message decides.
bool ConnectRefusedForNow(std::string_view message) {
  return Contains(message, "too many clients") || Contains(message, "is starting up") ||
         Contains(message, "remaining connection slots are reserved");
}

// The connect_timeout in force, in seconds: libpq's reading of it (at
// least 2), our default for none or for 0.
int ConnectSeconds(PGconn* conn) {
  int seconds = 0;
  PQconninfoOption* options = Pq().PQconninfo(conn);
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val != nullptr)
      seconds = std::atoi(o->val);
  }
  Pq().PQconninfoFree(options);
  if (seconds <= 0) return kDefaultConnectSeconds;
  return seconds < 2 ? 2 : seconds;
}

std::string SecondsText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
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

StoreStatus PgConnection::Connect(const std::string& conninfo,
                                  std::chrono::milliseconds reply_limit,
                                  std::unique_ptr<PgConnection>& out, PgFailure& failure) {
  failure = PgFailure{};
  if (StatusOr<const LibPq*> loaded = LoadLibPq(); !loaded.ok()) {
    failure.why = loaded.status().message();
    return kStatusIoError;
  }
  constexpr size_t n = std::size(kDefaultKeywords);
  const char* keywords[n + 2];
  const char* values[n + 2];
  for (size_t i = 0; i < n; ++i) {
    keywords[i] = kDefaultKeywords[i];
    values[i] = kDefaultValues[i];
  }
  keywords[n] = "dbname";  // expanded: its settings override the defaults above
  values[n] = conninfo.c_str();
  keywords[n + 1] = values[n + 1] = nullptr;
  PGconn* conn = Pq().PQconnectStartParams(keywords, values, 1);
  if (conn == nullptr) {
    failure.why = "out of memory";
    return kStatusIoError;
  }
  auto fail = [&](std::string why) {
    failure.passing = ConnectRefusedForNow(Pq().PQerrorMessage(conn));
    failure.why = std::move(why);
    Pq().PQfinish(conn);
    return kStatusIoError;
  };
  const int seconds = ConnectSeconds(conn);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  PostgresPollingStatusType step =
      Pq().PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (step != PGRES_POLLING_OK) {
    if (step == PGRES_POLLING_FAILED)
      return fail(OneLineReason(Pq().PQerrorMessage(conn), Pq().PQpass(conn)));
    SocketWait wait = WaitForSocket(Pq().PQsocket(conn), step == PGRES_POLLING_READING,
                                    step == PGRES_POLLING_WRITING, deadline);
    if (wait == SocketWait::kSignalled) return fail("");
    if (wait == SocketWait::kTimedOut)
      return fail("no answer from the server within " + std::to_string(seconds) +
                  " s (connect_timeout)");
    step = Pq().PQconnectPoll(conn);
  }
  // libpq writes the server's notices and warnings (such as the one a
  // server shutting down sends) to standard error, over the program's
  // screen; they are dropped.
  Pq().PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  if (Pq().PQsetnonblocking(conn, 1) != 0)
    return fail(OneLineReason(Pq().PQerrorMessage(conn), nullptr));
  std::unique_ptr<PgConnection> db(new PgConnection(conn, reply_limit));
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
    failure.passing = db->passing_;
    failure.why = db->fault_.empty() && result.get() != nullptr
                      ? OneLineReason(Pq().PQresultErrorMessage(result.get()), nullptr)
                      : db->fault_;
    return kStatusIoError;
  };
  if (r.get() == nullptr || Pq().PQresultStatus(r.get()) != PGRES_TUPLES_OK || r.rows() < 1)
    return failed(r);
  for (int row = 0; row < r.rows() && db->schema_.empty(); ++row) {
    if (r.IsNull(row, 2)) continue;
    std::string_view name = Pq().PQgetvalue(r.get(), row, 2);
    if (!name.starts_with("pg_") && name != "information_schema") db->schema_ = name;
  }
  if (db->schema_.empty()) {
    failure.why = std::string("the search_path (") + Pq().PQgetvalue(r.get(), 0, 0) +
                  ") names no schema that exists and that this role may use";
    return kStatusIoError;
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
  out = std::move(db);
  return kStatusOk;
}

void PgConnection::Lose(const std::string& why) {
  fault_ = why;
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
    Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr));
    return PgResult();
  }
  const auto deadline = std::chrono::steady_clock::now() + reply_limit_;
  for (;;) {
    int flushed = Pq().PQflush(conn_);
    if (flushed == 0) break;
    if (flushed < 0) {
      Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr));
      return PgResult();
    }
    if (!AwaitSocket(true, deadline)) return PgResult();
    // The server may answer before it has read everything.
    if (Pq().PQconsumeInput(conn_) == 0) {
      Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr));
      return PgResult();
    }
  }
  PgResult kept;
  for (;;) {
    while (Pq().PQisBusy(conn_)) {
      if (!AwaitSocket(false, deadline)) return PgResult();
      if (Pq().PQconsumeInput(conn_) == 0) {
        Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr));
        return PgResult();
      }
    }
    PgResult r(Pq().PQgetResult(conn_));
    if (r.get() == nullptr) break;
    ExecStatusType st = Pq().PQresultStatus(kept.get());
    if (kept.get() == nullptr || st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
      kept = std::move(r);
  }
  if (kept.get() == nullptr) Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr));
  return kept;
}

StoreStatus PgConnection::Failed(const PGresult* r) {
  passing_ = false;
  if (!alive()) {
    if (fault_.empty() && conn_ != nullptr)
      fault_ = OneLineReason(Pq().PQerrorMessage(conn_), nullptr);
    return kStatusIoError;
  }
  const char* state = r ? Pq().PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  StoreStatus status = state ? StatusOfSqlState(state, passing_) : kStatusIoError;
  if (status == kStatusIoError && r != nullptr)
    fault_ = OneLineReason(Pq().PQresultErrorMessage(r), nullptr);
  return status;
}

StoreStatus PgConnection::StatusOf(const PgResult& r) {
  ExecStatusType st = Pq().PQresultStatus(r.get());
  return st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK ? kStatusOk : Failed(r.get());
}

void PgConnection::DropSentAhead() {
  if (!sent_ahead_) return;
  StoreStatus ignored;
  Collect(ignored);
}

StoreStatus PgConnection::Prepare(const char* name, const char* sql) {
  passing_ = false;
  DropSentAhead();
  if (!alive()) return kStatusIoError;
  fault_.clear();
  PgResult r = Exchange(Pq().PQsendPrepare(conn_, name, sql, 0, nullptr));
  return Pq().PQresultStatus(r.get()) == PGRES_COMMAND_OK ? kStatusOk : Failed(r.get());
}

PgResult PgConnection::Run(const char* name, const PgParams& params, StoreStatus& status) {
  Send(name, params);
  return Collect(status);
}

void PgConnection::Send(const char* name, const PgParams& params) {
  passing_ = false;
  DropSentAhead();
  if (!alive()) return;
  fault_.clear();
  const int n = static_cast<int>(params.values_.size());
  const char* values[8];
  int lengths[8];
  for (int i = 0; i < n && i < 8; ++i) {
    values[i] = params.values_[i].data();
    lengths[i] = static_cast<int>(params.values_[i].size());
  }
  if (!Pq().PQsendQueryPrepared(conn_, name, n, values, lengths, params.formats_.data(), 1)) {
    Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr));
    return;
  }
  sent_ahead_ = true;
  // Whatever of it does not fit the socket now is sent by Absorb or Collect.
  if (Pq().PQflush(conn_) < 0) Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr));
}

void PgConnection::SendText(const std::string& sql) {
  passing_ = false;
  DropSentAhead();
  if (!alive()) return;
  fault_.clear();
  if (!Pq().PQsendQuery(conn_, sql.c_str())) {
    Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr));
    return;
  }
  sent_ahead_ = true;
  if (Pq().PQflush(conn_) < 0) Lose(OneLineReason(Pq().PQerrorMessage(conn_), nullptr));
}

void PgConnection::Absorb() {
  // A fault found here is found again, and reported, by Collect.
  if (sent_ahead_ && alive() && Pq().PQflush(conn_) >= 0) Pq().PQconsumeInput(conn_);
}

PgResult PgConnection::Collect(StoreStatus& status) {
  status = kStatusIoError;
  passing_ = false;
  const bool sent = sent_ahead_;
  sent_ahead_ = false;
  if (!sent || !alive()) {
    Failed(nullptr);
    return PgResult();
  }
  PgResult r = Exchange(1);
  status = StatusOf(r);
  return r;
}

StoreStatus PgConnection::Command(const char* sql) {
  passing_ = false;
  DropSentAhead();
  if (!alive()) return kStatusIoError;
  fault_.clear();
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

StatusOr<ConnectionPassword> ConnectionStringPassword(const std::string& conninfo) {
  if (StatusOr<const LibPq*> loaded = LoadLibPq(); !loaded.ok()) return loaded.status();
  char* parse_error = nullptr;
  PQconninfoOption* options = Pq().PQconninfoParse(conninfo.c_str(), &parse_error);
  Pq().PQfreemem(parse_error);  // its text may quote the string: never shown
  if (options == nullptr) return ConnectionPassword::kUnreadable;
  ConnectionPassword password = ConnectionPassword::kNone;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && *o->val != '\0')
      password = ConnectionPassword::kNamed;
  }
  Pq().PQconninfoFree(options);
  return password;
}

}  // namespace arpk
