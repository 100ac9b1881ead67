// A libpq connection of the shared store; see pg_connection.h.
#include "sharedstore/pg_connection.h"

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "sharedstore/socket_wait.h"

namespace arpk {
namespace {

// Defaults the connection string may override: a workstation never waits
// long for a server that has gone, and notices a dead link.
constexpr const char* kDefaultKeywords[] = {"connect_timeout", "keepalives_idle",
                                            "keepalives_interval", "keepalives_count",
                                            "tcp_user_timeout"};
constexpr const char* kDefaultValues[] = {"5", "10", "5", "3", "15000"};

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

// The server's word for a passing refusal of a new connection; libpq gives
// no SQLSTATE for a failed connection, so the (English) message decides.
bool ConnectRefusedForNow(std::string_view message) {
  return Contains(message, "too many clients") ||
         Contains(message, "too many connections for role") ||
         Contains(message, "too many connections for database") ||
         Contains(message, "is starting up") ||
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

// One host of the connection string, as the keywords and values libpq
// connects with.
struct HostAttempt {
  std::vector<std::string> keywords, values;
  bool expand = false;  // the last value is the whole string, to be expanded
  std::string label;    // the host and port, for a message; empty for a lone host
};

std::vector<std::string> SplitList(const char* list) {
  std::vector<std::string> items(1);
  for (const char* c = list; *c != '\0'; ++c) {
    if (*c == ',')
      items.emplace_back();
    else
      items.back().push_back(*c);
  }
  return items;
}

// libpq tries the hosts of "host=A,B" in turn, each within connect_timeout;
// a connection polled from outside, as ours are, can only be timed as a
// whole. So a string of several hosts is tried here host by host, each
// with the string's other settings; any other string goes to libpq whole
// (also one it will refuse, so that its own reason is given).
std::vector<HostAttempt> HostAttempts(const std::string& conninfo, const std::string& program) {
  HostAttempt base;
  for (size_t i = 0; i < std::size(kDefaultKeywords); ++i) {
    base.keywords.emplace_back(kDefaultKeywords[i]);
    base.values.emplace_back(kDefaultValues[i]);
  }
  // The program's name unless the string or PGAPPNAME gives one.
  base.keywords.emplace_back("fallback_application_name");
  base.values.push_back(program);
  HostAttempt whole = base;
  whole.keywords.emplace_back("dbname");  // expanded: its settings override the defaults
  whole.values.push_back(conninfo);
  whole.expand = true;

  char* parse_error = nullptr;
  PQconninfoOption* options = Pq().PQconninfoParse(conninfo.c_str(), &parse_error);
  Pq().PQfreemem(parse_error);
  if (options == nullptr) return {whole};
  std::vector<std::string> hosts, addresses, ports;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0') continue;
    const std::string_view keyword = o->keyword;
    if (keyword == "host")
      hosts = SplitList(o->val);
    else if (keyword == "hostaddr")
      addresses = SplitList(o->val);
    else if (keyword == "port")
      ports = SplitList(o->val);
    else {
      base.keywords.emplace_back(o->keyword);
      base.values.emplace_back(o->val);
    }
  }
  Pq().PQconninfoFree(options);
  const size_t n = std::max(hosts.size(), addresses.size());
  const bool matched = (hosts.empty() || hosts.size() == n) &&
                       (addresses.empty() || addresses.size() == n) &&
                       (ports.size() <= 1 || ports.size() == n);
  if (n <= 1 || !matched) return {whole};
  std::vector<HostAttempt> attempts;
  for (size_t i = 0; i < n; ++i) {
    HostAttempt one = base;
    auto add = [&](const char* keyword, const std::vector<std::string>& list) {
      if (list.empty()) return;
      one.keywords.emplace_back(keyword);
      one.values.push_back(list.size() == 1 ? list[0] : list[i]);
    };
    add("host", hosts);
    add("hostaddr", addresses);
    add("port", ports);
    one.label = "server \"" + (hosts.empty() || hosts[i].empty() ? addresses[i] : hosts[i]) + "\"";
    if (!ports.empty()) one.label += ", port " + (ports.size() == 1 ? ports[0] : ports[i]);
    attempts.push_back(std::move(one));
  }
  return attempts;
}

// Connects to one host, waiting at most its connect_timeout and never past
// `overall` (`reply_limit` from the start); null, and `failure` saying why
// (empty when a signal ended the wait), when it could not.
PGconn* ConnectOne(const HostAttempt& attempt, std::chrono::steady_clock::time_point overall,
                   std::chrono::milliseconds reply_limit, PgFailure& failure) {
  std::vector<const char*> keywords, values;
  for (size_t i = 0; i < attempt.keywords.size(); ++i) {
    keywords.push_back(attempt.keywords[i].c_str());
    values.push_back(attempt.values[i].c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = Pq().PQconnectStartParams(keywords.data(), values.data(), attempt.expand);
  if (conn == nullptr) {
    failure.why = "out of memory";
    return nullptr;
  }
  auto fail = [&](std::string why) -> PGconn* {
    failure.passing = ConnectRefusedForNow(Pq().PQerrorMessage(conn));
    failure.why = std::move(why);
    Pq().PQfinish(conn);
    return nullptr;
  };
  const std::string who = attempt.label.empty() ? "the server" : attempt.label;
  const int seconds = ConnectSeconds(conn);
  const auto deadline =
      std::min(std::chrono::steady_clock::now() + std::chrono::seconds(seconds), overall);
  PostgresPollingStatusType step =
      Pq().PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (step != PGRES_POLLING_OK) {
    if (step == PGRES_POLLING_FAILED)
      return fail(OneLineReason(Pq().PQerrorMessage(conn), Pq().PQpass(conn)));
    SocketWait wait = WaitForSocket(Pq().PQsocket(conn), step == PGRES_POLLING_READING,
                                    step == PGRES_POLLING_WRITING, deadline);
    if (wait == SocketWait::kSignalled) return fail("");
    if (wait == SocketWait::kTimedOut) {
      if (deadline == overall)
        return fail("no answer from " + who + " within " + SecondsText(reply_limit) +
                    " in all (ARPK_SHARED_TIMEOUT)");
      return fail("no answer from " + who + " within " + std::to_string(seconds) +
                  " s (connect_timeout)");
    }
    step = Pq().PQconnectPoll(conn);
  }
  return conn;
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
// `r` holds none.
std::string ServerReason(const PGresult* r) {
  if (r == nullptr) return "";
  const char* primary = Pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  if (primary == nullptr) return Pq().PQresultErrorMessage(r);
  const char* severity = Pq().PQresultErrorField(r, PG_DIAG_SEVERITY);
  return std::string(severity ? severity : "ERROR") + ":  " + primary;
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

StoreStatus PgConnection::Connect(const std::string& conninfo, const std::string& program,
                                  std::chrono::milliseconds reply_limit,
                                  std::unique_ptr<PgConnection>& out, PgFailure& failure) {
  failure = PgFailure{};
  if (StatusOr<const LibPq*> loaded = LoadLibPq(); !loaded.ok()) {
    failure.why = loaded.status().message();
    return kStatusIoError;
  }
  const auto overall = std::chrono::steady_clock::now() + reply_limit;
  PGconn* conn = nullptr;
  std::string reasons;
  for (const HostAttempt& attempt : HostAttempts(conninfo, program)) {
    PgFailure one;
    conn = ConnectOne(attempt, overall, reply_limit, one);
    if (conn != nullptr) break;
    if (one.why.empty()) return kStatusIoError;  // a signal: no reason, no next host
    failure.passing = failure.passing || one.passing;
    reasons += (reasons.empty() ? "" : "; ") + one.why;
    if (std::chrono::steady_clock::now() >= overall) break;
  }
  if (conn == nullptr) {
    failure.why = reasons;
    return kStatusIoError;
  }
  auto fail = [&](std::string why) {
    failure.why = std::move(why);
    Pq().PQfinish(conn);
    return kStatusIoError;
  };
  // libpq writes the server's notices and warnings (such as the one a
  // server shutting down sends) to standard error, over the program's
  // screen; they are dropped.
  Pq().PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  if (Pq().PQsetnonblocking(conn, 1) != 0)
    return fail(OneLineReason(Pq().PQerrorMessage(conn), nullptr));
  std::unique_ptr<PgConnection> db(new PgConnection(conn, reply_limit));
  // A search_path that names no schema the role may use would only show
  // later, as a missing table; say so now. A row lock another handle's
  // transaction holds is waited for briefly, then refused (a passing
  // condition).
  PgResult r = db->Exchange(
      Pq().PQsendQueryParams(conn,
                             "SELECT current_schema() IS NOT NULL, current_setting('search_path'), "
                             "set_config('lock_timeout', '2s', false)",
                             0, nullptr, nullptr, nullptr, nullptr, 0));
  if (r.get() == nullptr || Pq().PQresultStatus(r.get()) != PGRES_TUPLES_OK || r.rows() != 1) {
    failure.passing = db->passing_;
    failure.why = db->fault_.empty() && r.get() != nullptr
                      ? OneLineReason(Pq().PQresultErrorMessage(r.get()), nullptr)
                      : db->fault_;
    return kStatusIoError;
  }
  if (Pq().PQgetvalue(r.get(), 0, 0)[0] != 't') {
    failure.why = std::string("the search_path (") + Pq().PQgetvalue(r.get(), 0, 1) +
                  ") names no schema that exists and that this role may use";
    return kStatusIoError;
  }
  if (db->Command(kDeadPeerSql) != kStatusOk) {
    failure.passing = db->passing_;
    failure.why = db->fault_;
    return kStatusIoError;
  }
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
  const std::string said = ServerReason(r);
  const char* told = said.c_str();
  if (!alive()) {
    // The server's own word on why it ended the connection (an
    // administrator's command, a shutdown) says more than libpq's note
    // that it was closed.
    if (*told != '\0' && (fault_.empty() || !Contains(fault_, "FATAL")))
      fault_ = OneLineReason(told, nullptr);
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
  StoreStatus ignored;
  Collect(ignored);
}

StoreStatus PgConnection::Prepare(const char* name, const char* sql) {
  passing_ = false;
  DropSentAhead();
  if (!alive()) return kStatusIoError;
  fault_.clear();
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

void PgConnection::Rollback() {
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
