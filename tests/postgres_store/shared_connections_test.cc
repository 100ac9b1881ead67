// How the shared store connects: a string of several hosts goes on to the
// next host when one does not answer, a role allowed one connection can
// work, a role at its limit is refused for now rather than failed, each
// program names its connections, and a failure keeps the server's (or
// libpq's) reason. Skipped without a PostgreSQL server (ARPK_TEST_PG
// unset), except for the strings libpq cannot read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "article/article_file.h"
#include "driver/driver.h"
#include "postgres_store/shared_store.h"
#include "record_manager/store_status.h"
#include "store_loader/record_manager_loader.h"
#include "support/artfile_run.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "support/test_program.h"

namespace arpk {
namespace {

// A TCP listener on the loopback that takes connections and never answers
// (nothing accepts them): a host that has stopped answering.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), n) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class SharedConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!db_.available()) GTEST_SKIP() << testing::kNoTestServer;
  }
  // A role of the test's own that may use and create in the schema;
  // `limit` connections at most.
  std::string MakeRole(int limit) {
    static std::atomic<int> counter{0};
    role_ = db_.schema() + "_r" + std::to_string(counter++);
    const std::string s = db_.schema();
    EXPECT_TRUE(db_.Exec("CREATE ROLE " + role_ + " LOGIN CONNECTION LIMIT " +
                         std::to_string(limit) + "; GRANT USAGE, CREATE ON SCHEMA " + s + " TO " +
                         role_));
    return db_.base() + " user=" + role_ + " options='-csearch_path=" + s + "'";
  }
  void TearDown() override {
    if (!role_.empty())
      db_.Exec("DROP OWNED BY " + role_ + " CASCADE; DROP ROLE IF EXISTS " + role_);
  }
  testing::ArtfileRun Artfile(const std::string& conninfo, std::vector<std::string> args,
                              const std::string& input = "") {
    return testing::RunArtfileIn(dir_.path(), std::move(args), input, conninfo);
  }
  testing::TestDatabase db_;
  testing::TempDir dir_;
  std::string role_;
};

TEST_F(SharedConnectionsTest, AHostThatDoesNotAnswerGivesWayToTheNext) {
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  // The test server's socket folder and port, after the silent host.
  const std::string base = db_.base();
  const size_t at = base.find("host=") + 5;
  const std::string folder = base.substr(at, base.find(' ', at) - at);
  const std::string conninfo = "host=127.0.0.1," + folder +
                               " port=" + std::to_string(silent.port()) +
                               ",5432 connect_timeout=2 " + base.substr(base.find(' ', at)) +
                               " options='-csearch_path=" + db_.schema() + "'";
  testing::ArtfileRun r = Artfile(conninfo, {"import", "-"}, "article_number\n1\n2\n");
  EXPECT_EQ(r.code, 0) << r.err;

  // No host answers: each host's reason, the silent one's after its limit.
  const std::string none = "host=127.0.0.1," + dir_.path() +
                           " port=" + std::to_string(silent.port()) +
                           ",5432 connect_timeout=2 user=arpk";
  r = Artfile(none, {"stat"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("no answer from server \"127.0.0.1\", port " +
                       std::to_string(silent.port()) + " within 2 s (connect_timeout); "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(dir_.path() + "/.s.PGSQL.5432\" failed"), std::string::npos) << r.err;
}

TEST_F(SharedConnectionsTest, ARoleAllowedOneConnectionImportsAndExports) {
  const std::string conninfo = MakeRole(1);
  testing::ArtfileRun r = Artfile(conninfo, {"import", "-"}, "article_number\n1\n2\n3\n");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Artfile(conninfo, {"export"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;  // heading and 3
}

TEST_F(SharedConnectionsTest, ARoleAllowedOneConnectionOpensAgainAfterAWalkLeftHalfWay) {
  const std::string conninfo = MakeRole(1);
  std::string csv = "article_number\n";
  for (int i = 1; i <= 300; ++i) csv += std::to_string(i) + "\n";  // more than a batch
  ASSERT_EQ(Artfile(conninfo, {"import", "-"}, csv).code, 0);
  testing::TestProgram w(conninfo);
  w.console().AddKeys("x", 10);  // for the wait after a failed open
  StartProgram(w.program());
  ArticleFile& a = w.program().article;
  a.KeyNumber = 1;  // article number order, as the pack list walks
  auto act = [&](int action) {
    a.ActionCode = action;
    ArticleFileAccess(a);
    return a.FileStatus;
  };
  // Left with the next batch on its way, then opened again.
  ASSERT_EQ(act(ActStartAtEnds), kStatusOk);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(act(ActReadNext), kStatusOk);
  ASSERT_EQ(act(ActClose), kStatusOk);
  EXPECT_EQ(act(ActOpen), kStatusOk) << w.shared()->FailureReason();
  ASSERT_EQ(act(ActStartAtEnds), kStatusOk);
  EXPECT_EQ(act(ActReadNext), kStatusOk);
}

TEST_F(SharedConnectionsTest, ARoleAtItsConnectionLimitIsRefusedForNow) {
  const std::string conninfo = MakeRole(1);
  PGconn* held = PQconnectdb(conninfo.c_str());
  ASSERT_EQ(PQstatus(held), CONNECTION_OK);
  SharedStore store(conninfo);
  EXPECT_EQ(store.Session(), std::nullopt) << store.FailureReason();
  EXPECT_NE(store.FailureReason().find("too many connections for role"), std::string::npos);
  PQfinish(held);
  std::optional<uint16_t> id = store.Session();
  ASSERT_TRUE(id.has_value());
  EXPECT_NE(*id, 0) << store.FailureReason();
}

TEST_F(SharedConnectionsTest, ARoleThatMayNotCreateTheTablesGetsTheServersReason) {
  const std::string conninfo = MakeRole(5);
  ASSERT_TRUE(db_.Exec("REVOKE CREATE ON SCHEMA " + db_.schema() + " FROM " + role_));
  testing::ArtfileRun r = Artfile(conninfo, {"import", "-"}, "article_number\n1\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("access denied (status 46): ERROR:  permission denied for schema " +
                       db_.schema() + "\n"),
            std::string::npos)
      << r.err;
}

TEST_F(SharedConnectionsTest, ArtfileNamesItsConnectionsArtfile) {
  // The test's own name for its connections left out: the program's shows.
  const std::string conninfo = db_.base() + " options='-csearch_path=" + db_.schema() + "'";
  ASSERT_EQ(Artfile(conninfo, {"import", "-"}, "article_number\n1\n").code, 0);
  ASSERT_TRUE(db_.Exec(
      "CREATE TABLE seen (name text);"
      "CREATE FUNCTION note_name() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "  INSERT INTO seen VALUES (pg_catalog.current_setting('application_name')); RETURN NULL;"
      "END $$;"
      "CREATE TRIGGER note_name AFTER INSERT ON arpk_records EXECUTE FUNCTION note_name()"));
  testing::ArtfileRun r = Artfile(conninfo, {"import", "-"}, "article_number\n2\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(
      db_.Exec("DO $$ BEGIN IF (SELECT array_agg(DISTINCT name) FROM seen) <> "
               "'{artfile}' THEN RAISE 'named otherwise'; END IF; END $$"));
}

TEST(SharedSettingsTest, AStringLibpqCannotReadGetsLibpqsReason) {
  struct Case {
    const char* conninfo;
    const char* reason;  // what follows "libpq can read: "
  };
  const Case cases[] = {
      {"host=h foo=bar", "invalid connection option \"foo\""},
      {"dbname='suite", "unterminated quoted string in connection info string"},
      {"postgresql://h/suite?z", "missing key/value separator \"=\" in URI query parameter: \"z\""},
      // What may be part of a password is not quoted back.
      {"password=se cret", "missing \"=\" after \"...\" in connection info string"},
      {"postgresql://u:secret@[::1/suite",
       "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
       "\"...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo);
    StatusOr<std::chrono::milliseconds> checked = CheckSharedSettings(c.conninfo, nullptr);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(
        checked.status().message(),
        std::string("ARPK_SHARED_STORE is not a connection string libpq can read: ") + c.reason);
  }
}

}  // namespace
}  // namespace arpk
