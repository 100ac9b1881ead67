// Connecting to the hosts of a connection string one by one: libpq tries
// the hosts of "host=A,B" in turn, each within connect_timeout, but a
// connection polled from outside, as the shared store polls its own (so
// that a signal ends the wait), can only be timed as a whole. So a string
// of several hosts is split here into one attempt a host, each with the
// string's other settings and the store's defaults, and each attempt is
// timed on its own.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <vector>

#include "postgres_store/pg_connection.h"

namespace arpk {

// One host of the connection string, as the keywords and values libpq
// connects with.
struct HostAttempt {
  std::vector<std::string> keywords, values;
  bool expand = false;  // the last value is the whole string, to be expanded
  std::string label;    // the host and port, for a message; empty for a lone host
};

// The attempts for `conninfo`, in order: one a host for a string of several
// hosts, else one with the whole string (also one libpq will refuse, so
// that its own reason is given). Each names its connection `program`
// unless the string or PGAPPNAME does.
std::vector<HostAttempt> HostAttempts(const std::string& conninfo, const std::string& program);

// Connects as `attempt` says, waiting at most its connect_timeout and never
// past `overall` (`reply_limit` from the start); the connection, or the
// failure saying why (no reason when a signal ended the wait).
StoreResult<PGconn*> ConnectOne(const HostAttempt& attempt,
                                std::chrono::steady_clock::time_point overall,
                                std::chrono::milliseconds reply_limit);

// A limit as the messages write it: "60 s", "2.5 s".
std::string SecondsText(std::chrono::milliseconds limit);

}  // namespace arpk
