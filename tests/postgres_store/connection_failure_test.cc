// Why a connection to the shared store failed: artfile names libpq's own
// reason after the status (no such database, no server on the socket, a
// search_path with no schema), and a reason never carries the password.
// Skipped without a PostgreSQL server (ARPK_TEST_PG unset).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "postgres_store/pg_connection.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "tools/artfile/command_line.h"

namespace arpk {
namespace {

TEST(ConnectionFailureTest, ArtfileSaysWhyTheConnectionFailed) {
  testing::TestDatabase db;
  if (!db.available()) GTEST_SKIP() << "no PostgreSQL server: set ARPK_TEST_PG";
  testing::TempDir nowhere, dir;
  struct Case {
    const char* what;
    std::string conninfo;
    std::string reason;  // part of the message after the status
  };
  const Case cases[] = {
      {"no such database", db.conninfo() + " dbname=no_such_db",
       "database \"no_such_db\" does not exist"},
      {"no server on the socket", "host=" + nowhere.path() + " user=arpk dbname=postgres",
       "connection to server on socket \"" + nowhere.path() + "/.s.PGSQL.5432\" failed"},
      {"no such schema", db.conninfo() + " options='-csearch_path=no_such_schema'",
       "the search_path (no_such_schema) names no schema that exists"},
      {"only the server's own schemas", db.conninfo() + " options='-csearch_path=pg_catalog'",
       "the search_path (pg_catalog) names no schema that exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* argv[] = {"artfile", "stat"};
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunArtfile(2, argv, dir.path(), in, out, err, c.conninfo), 2);
    const std::string text = err.str();
    EXPECT_TRUE(
        text.starts_with("artfile: cannot open shared:DATA\\D36_AART.XTR: I/O error "
                         "(status 2): "))
        << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
  }
}

TEST(ConnectionFailureTest, AReasonIsOneLineWithoutThePassword) {
  EXPECT_EQ(
      OneLineReason("connection failed: FATAL:  password \"s3cret\" is s3cret\n\tHint\n", "s3cret"),
      "connection failed: FATAL:  password \"***\" is *** Hint");
  EXPECT_EQ(OneLineReason("", nullptr), "the server could not be reached");
}

}  // namespace
}  // namespace arpk
