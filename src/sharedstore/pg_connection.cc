// A libpq connection of the shared store; see pg_connection.h.
#include "sharedstore/pg_connection.h"

#include <arpa/inet.h>

#include <bit>
#include <cstring>
#include <string_view>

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
    PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

int PgResult::affected() const {
  const char* n = r_ ? PQcmdTuples(r_) : "";
  return *n ? std::atoi(n) : 0;
}

double PgResult::Double(int row, int col) const {
  return std::bit_cast<double>(
      FromNetwork64(reinterpret_cast<const uint8_t*>(PQgetvalue(r_, row, col))));
}

int64_t PgResult::Bigint(int row, int col) const {
  return static_cast<int64_t>(
      FromNetwork64(reinterpret_cast<const uint8_t*>(PQgetvalue(r_, row, col))));
}

int32_t PgResult::Int(int row, int col) const {
  uint32_t n;
  std::memcpy(&n, PQgetvalue(r_, row, col), 4);
  return static_cast<int32_t>(ntohl(n));
}

bool PgResult::Bool(int row, int col) const { return PQgetvalue(r_, row, col)[0] != 0; }

std::span<const uint8_t> PgResult::Bytes(int row, int col) const {
  return {reinterpret_cast<const uint8_t*>(PQgetvalue(r_, row, col)),
          static_cast<size_t>(PQgetlength(r_, row, col))};
}

StoreStatus PgConnection::Connect(const std::string& conninfo, std::unique_ptr<PgConnection>& out,
                                  bool& passing) {
  passing = false;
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
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (conn == nullptr) return kStatusIoError;
  if (PQstatus(conn) != CONNECTION_OK) {
    passing = ConnectRefusedForNow(PQerrorMessage(conn));
    PQfinish(conn);
    return kStatusIoError;
  }
  // libpq writes the server's notices and warnings (such as the one a
  // server shutting down sends) to standard error, over the program's
  // screen; they are dropped.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  out.reset(new PgConnection(conn));
  return kStatusOk;
}

StoreStatus PgConnection::Failed(const PGresult* r) {
  passing_ = false;
  if (!alive()) return kStatusIoError;
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return state ? StatusOfSqlState(state, passing_) : kStatusIoError;
}

StoreStatus PgConnection::Prepare(const char* name, const char* sql) {
  PgResult r(PQprepare(conn_, name, sql, 0, nullptr));
  return PQresultStatus(r.get()) == PGRES_COMMAND_OK ? kStatusOk : Failed(r.get());
}

PgResult PgConnection::Run(const char* name, const PgParams& params, StoreStatus& status) {
  status = kStatusIoError;
  passing_ = false;
  if (!alive()) return PgResult();
  const int n = static_cast<int>(params.values_.size());
  const char* values[8];
  int lengths[8];
  for (int i = 0; i < n && i < 8; ++i) {
    values[i] = params.values_[i].data();
    lengths[i] = static_cast<int>(params.values_[i].size());
  }
  PgResult r(PQexecPrepared(conn_, name, n, values, lengths, params.formats_.data(), 1));
  ExecStatusType st = PQresultStatus(r.get());
  status = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK ? kStatusOk : Failed(r.get());
  return r;
}

StoreStatus PgConnection::Command(const char* sql) {
  passing_ = false;
  if (!alive()) return kStatusIoError;
  PgResult r(PQexec(conn_, sql));
  ExecStatusType st = PQresultStatus(r.get());
  return st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK ? kStatusOk : Failed(r.get());
}

bool ConnectionStringHoldsPassword(const std::string& conninfo, bool& valid) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  PQfreemem(error);  // its text may quote the string: never shown
  valid = options != nullptr;
  bool holds = false;
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && *o->val != '\0')
      holds = true;
  }
  PQconninfoFree(options);
  return holds;
}

}  // namespace arpk
