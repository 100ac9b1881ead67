// A fresh schema on the test's PostgreSQL server, for tests of the shared
// store: ARPK_TEST_PG holds the server's connection string (scripts/test
// starts a throw-away cluster and sets it); without it nothing is
// available and shared-store tests skip. Each object makes a schema of its
// own, so tests running side by side never see each other's files, and
// drops it again. Header-only: the unit and the end-to-end tests use it.
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "postgres_store/shared_store.h"
#include "record_manager/record_requests.h"

namespace arpk::testing {

// True when ARPK_TEST_PG names a server for the shared-store tests.
inline bool HaveTestServer() {
  const char* pg = std::getenv("ARPK_TEST_PG");
  return pg != nullptr && *pg != '\0';
}

// Why a shared-store test skipped.
inline constexpr char kNoTestServer[] =
    "no PostgreSQL server: ARPK_TEST_PG is not set (scripts/with-test-postgres sets it)";

class TestDatabase {
 public:
  TestDatabase() {
    const char* base = std::getenv("ARPK_TEST_PG");
    if (base == nullptr || *base == '\0') return;
    base_ = base;
    static std::atomic<int> counter{0};
    schema_ = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    if (!Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_)) return;
    // The schema's name as the connections' name, so DropConnections ends these alone.
    conninfo_ = base_ + " options='-csearch_path=" + schema_ + "' application_name=" + schema_;
  }
  ~TestDatabase() {
    if (!conninfo_.empty()) Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  bool available() const { return !conninfo_.empty(); }
  // The server's connection string (ARPK_TEST_PG) and the schema's name.
  const std::string& base() const { return base_; }
  const std::string& schema() const { return schema_; }
  // The connection string of the schema: for a store, or for ARPK_SHARED_STORE.
  const std::string& conninfo() const { return conninfo_; }
  std::unique_ptr<RecordRequests> MakeStore() const {
    return std::make_unique<SharedStore>(conninfo_);
  }
  // Runs `sql` in the schema (or on the server, before it exists).
  bool Exec(const std::string& sql) const {
    PGconn* c = PQconnectdb((conninfo_.empty() ? base_ : conninfo_).c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);  // "does not exist, skipping"
    if (ok) {
      PGresult* r = PQexec(c, sql.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
    }
    PQfinish(c);
    return ok;
  }
  // Ends every other connection to the schema's files, as a server that
  // went away would.
  bool DropConnections() const {
    return Exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
        "AND application_name = '" +
        schema_ + "'");
  }

 private:
  std::string base_, schema_, conninfo_;
};

}  // namespace arpk::testing
