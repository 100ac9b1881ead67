// Connecting host by host; see pg_hosts.h.
#include "postgres_store/pg_hosts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "postgres_store/socket_wait.h"

namespace arpk {
namespace {

// Defaults the connection string may override: a workstation never waits
// long for a server that has gone, and notices a dead link.
constexpr const char* kDefaultKeywords[] = {"connect_timeout", "keepalives_idle",
                                            "keepalives_interval", "keepalives_count",
                                            "tcp_user_timeout"};
// Paired by index with kDefaultKeywords: HostAttempts walks both arrays with one counter, so an
// entry added to one needs its partner at the same place in the other. tcp_user_timeout counts in
// milliseconds (15000 is 15 s), the other times in seconds.
constexpr const char* kDefaultValues[] = {"5", "10", "5", "3", "15000"};

// The server's word for a passing refusal of a new connection; libpq gives
// no SQLSTATE for a failed connection, so the (English) message decides.
bool ConnectRefusedForNow(std::string_view message) {
  for (std::string_view passing :
       {"too many clients", "too many connections for role", "too many connections for database",
        "is starting up", "remaining connection slots are reserved"}) {
    // Searched for anywhere in the message, since libpq puts its own words about the connection
    // before the server's.
    if (message.find(passing) != std::string_view::npos) return true;
  }
  return false;
}

// The connect_timeout in force, in seconds: libpq's reading of it (at
// least 2), our default for none or for 0.
int ConnectSeconds(PGconn* conn) {
  int seconds = 0;
  // Read from the connection rather than the string, so a timeout from the environment or a
  // service file counts too.
  PQconninfoOption* options = Pq().PQconninfo(conn);
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val != nullptr)
      seconds = std::atoi(o->val);
  }
  Pq().PQconninfoFree(options);
  // A value atoi can't read comes out as 0 and takes the default as well; a 1 is raised to 2.
  if (seconds <= 0) return kDefaultConnectSeconds;
  return seconds < 2 ? 2 : seconds;
}

std::vector<std::string> SplitList(const char* list) {
  // Starts with one empty item and keeps empty ones, so positions stay aligned between lists:
  // "a,,b" gives "a", "", "b", and "a," gives "a", "".
  std::vector<std::string> items(1);
  for (const char* c = list; *c != '\0'; ++c) {
    if (*c == ',')
      items.emplace_back();
    else
      items.back().push_back(*c);
  }
  return items;
}

}  // namespace

std::vector<HostAttempt> HostAttempts(const std::string& conninfo, const std::string& program) {
  HostAttempt base;
  for (size_t i = 0; i < std::size(kDefaultKeywords); ++i) {
    base.keywords.emplace_back(kDefaultKeywords[i]);
    base.values.emplace_back(kDefaultValues[i]);
  }
  // The program's name unless the string or PGAPPNAME gives one.
  base.keywords.emplace_back("fallback_application_name");
  base.values.push_back(program);
  // Copied before the string's own settings join `base`: here libpq expands the string itself, and
  // as it comes last, it wins over the defaults.
  HostAttempt whole = base;
  whole.keywords.emplace_back("dbname");  // expanded: its settings override the defaults
  whole.values.push_back(conninfo);
  whole.expand = true;

  char* parse_error = nullptr;
  PQconninfoOption* options = Pq().PQconninfoParse(conninfo.c_str(), &parse_error);
  // The parser's message is dropped: connecting with the whole string makes libpq report the same
  // trouble itself.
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
      // Added after the defaults, because libpq lets the later of two equal keywords win.
      base.keywords.emplace_back(o->keyword);
      base.values.emplace_back(o->val);
    }
  }
  Pq().PQconninfoFree(options);
  const size_t n = std::max(hosts.size(), addresses.size());
  // Lists that don't pair up go to libpq whole, which refuses them with its own reason. One port
  // for several hosts does pair up: "host=A,B port=5433" gives two attempts, both on 5433.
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
      // With n above 1, only the port list can have a single item here, and it then serves each
      // host.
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

StoreResult<PGconn*> ConnectOne(const HostAttempt& attempt,
                                std::chrono::steady_clock::time_point overall,
                                std::chrono::milliseconds reply_limit) {
  // These pointers borrow from `attempt`'s strings, and the two arrays end in a null, as libpq
  // requires.
  std::vector<const char*> keywords, values;
  for (size_t i = 0; i < attempt.keywords.size(); ++i) {
    keywords.push_back(attempt.keywords[i].c_str());
    values.push_back(attempt.values[i].c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = Pq().PQconnectStartParams(keywords.data(), values.data(), attempt.expand);
  if (conn == nullptr) return StoreFailure{kStatusIoError, "out of memory"};
  // The message is read before PQfinish, which frees the connection and its text with it.
  auto fail = [&](std::string why) -> StoreResult<PGconn*> {
    StoreFailure failure{kStatusIoError, std::move(why),
                         ConnectRefusedForNow(Pq().PQerrorMessage(conn))};
    Pq().PQfinish(conn);
    return failure;
  };
  const std::string who = attempt.label.empty() ? "the server" : attempt.label;
  const int seconds = ConnectSeconds(conn);
  // With 5 s of connect_timeout but 2 s left of the whole limit, this host gets 2 s.
  const auto deadline =
      std::min(std::chrono::steady_clock::now() + std::chrono::seconds(seconds), overall);
  // libpq asks that a connection just started be treated as if its last poll had wanted to write.
  PostgresPollingStatusType step =
      Pq().PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (step != PGRES_POLLING_OK) {
    if (step == PGRES_POLLING_FAILED)
      return fail(OneLineReason(Pq().PQerrorMessage(conn), Pq().PQpass(conn)));
    // The socket is asked for on each round, as libpq may open another while it connects.
    SocketWait wait = WaitForSocket(Pq().PQsocket(conn), step == PGRES_POLLING_READING,
                                    step == PGRES_POLLING_WRITING, deadline);
    if (wait == SocketWait::kSignalled) return fail("");
    if (wait == SocketWait::kTimedOut) {
      // Equal means the overall limit was the nearer one, so the message names the setting that
      // really ended the wait.
      if (deadline == overall)
        return fail("no answer from " + who + " within " + SecondsText(reply_limit) +
                    " in all (ARPK_SHARED_TIMEOUT)");
      return fail("no answer from " + who + " within " + std::to_string(seconds) +
                  " s (connect_timeout)");
    }
    step = Pq().PQconnectPoll(conn);
  }
  // The caller owns the connection from here and must finish it.
  return conn;
}

std::string SecondsText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 and cutting the leading 1 keeps the zeros in front: 2050 ms leaves 50, "1050",
    // "050", then "05", so "2.05 s". The trimming loop stops because the remainder isn't 0.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

}  // namespace arpk
