// The store's tables in its one schema. What another role may create
// beside that schema is never used: with the store's own schema still empty
// and a schema later in the search_path where another role has planted
// better-matching functions and tables of the store's names, a create,
// writes, a record lock and a walk use the store's schema and the server's
// own functions alone. And a program that only reads makes no table.
#include <libpq-fe.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/artfile_run.h"
#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

// The number `sql` (a SELECT count(*)) answers on `conninfo`.
long Count(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  PGresult* r = PQexec(c, sql.c_str());
  long n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atol(PQgetvalue(r, 0, 0)) : -1;
  PQclear(r);
  PQfinish(c);
  return n;
}

TEST(SharedReaderTest, ACommandThatOnlyReadsMakesNoTable) {
  TestDatabase db;
  if (!db.available()) GTEST_SKIP() << kNoTestServer;
  TempDir dir;
  for (const char* command : {"stat", "export", "dump", "copy-from-shared"}) {
    SCOPED_TRACE(command);
    ArtfileRun run = RunArtfileIn(dir.path(), {command}, "", db.conninfo());
    EXPECT_NE(run.code, 0) << run.out;
    EXPECT_NE(run.err.find("file not found (status 12)"), std::string::npos) << run.err;
    EXPECT_EQ(Count(db.conninfo(),
                    "SELECT count(*) FROM pg_catalog.pg_class c JOIN "
                    "pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                    "WHERE n.nspname = '" +
                        db.schema() + "'"),
              0);
  }
}

class SharedSearchPathTest : public StoreTest {
 protected:
  SharedSearchPathTest() : StoreTest(Backend::kShared) {}
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    // The test's schema is the other role's, open to everybody as public
    // was before PostgreSQL 15; the store's own is a fresh one, with a
    // capital so that its name needs quoting.
    const std::string& shared = database_.schema();
    ASSERT_TRUE(database_.Exec("DROP ROLE IF EXISTS " + other_ + "; CREATE ROLE " + other_ +
                               "; GRANT ALL ON SCHEMA " + shared + " TO PUBLIC; CREATE SCHEMA \"" +
                               store_schema_ + "\""));
    const std::string ran = "INSERT INTO " + shared + ".planted_ran VALUES (current_user)";
    ASSERT_TRUE(database_.Exec(
        "SET ROLE " + other_ + "; CREATE TABLE " + shared + ".planted_ran (who text);" +
        "CREATE FUNCTION " + shared + ".pg_advisory_xact_lock(integer) RETURNS void " +
        "LANGUAGE sql AS $$ " + ran + " $$;" + "CREATE FUNCTION " + shared +
        ".pg_try_advisory_lock(integer, integer) RETURNS boolean LANGUAGE sql AS $$ " + ran +
        " RETURNING true $$;" + "CREATE TABLE " + shared +
        ".arpk_files (file_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
        "name text UNIQUE, definition bytea, format_version integer);" +
        "CREATE TABLE " + shared +
        ".arpk_records (file_id integer, key double precision, data bytea, "
        "PRIMARY KEY (file_id, key));" +
        "CREATE TABLE " + shared +
        ".arpk_lock_keys (lock_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
        "file_id integer, key double precision, UNIQUE (file_id, key));" +
        "GRANT ALL ON ALL TABLES IN SCHEMA " + shared + " TO PUBLIC"));
    victim_ = std::make_unique<SharedStore>(database_.base() + " options='-csearch_path=\"" +
                                            store_schema_ + "\"," + shared + "'");
  }
  void TearDown() override {
    victim_.reset();
    if (IsSkipped()) return;
    database_.Exec("DROP SCHEMA IF EXISTS \"" + store_schema_ + "\" CASCADE; DROP SCHEMA " +
                   database_.schema() + " CASCADE; DROP ROLE IF EXISTS " + other_);
  }
  // The number `sql` (a SELECT count(*)) answers, as the test's superuser.
  long Count(const std::string& sql) { return testing::Count(database_.base(), sql); }

  const std::string other_ = database_.schema() + "_other";
  const std::string store_schema_ = database_.schema() + "_Store";
  std::unique_ptr<SharedStore> victim_;
};

TEST_F(SharedSearchPathTest, OnlyTheStoresSchemaAndTheServersFunctionsAreUsed) {
  PositionBlock block{};
  auto name = FileName("DATA\\D36_AART.XTR");
  auto definition = ArticleDefinition();
  uint16_t length = definition.size();
  ASSERT_EQ(victim_->Request(kOpCreate, block, definition, length, name, 0), kStatusOk);
  ASSERT_EQ(Open(block, "DATA\\D36_AART.XTR", 0, victim_.get()), kStatusOk);
  for (double key : {7.0, 1.0}) {
    ASSERT_EQ(Write(kOpInsert, block, MakeRecord(key), victim_.get()), kStatusOk);
  }
  ASSERT_EQ(Get(kOpGetEqual + kLockBias, block, 7, victim_.get()).status, kStatusOk);
  std::vector<double> keys;
  for (Read r = Get(kOpGetFirst, block, 0, victim_.get()); r.status == kStatusOk;
       r = Get(kOpGetNext, block, 0, victim_.get()))
    keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<double>{1, 7}));
  ASSERT_EQ(Simple(kOpClose, block, 0, victim_.get()), kStatusOk);

  const std::string shared = database_.schema(), own = "\"" + store_schema_ + "\"";
  EXPECT_EQ(Count("SELECT count(*) FROM " + shared + ".planted_ran"), 0);
  for (const char* table : {".arpk_files", ".arpk_records", ".arpk_lock_keys"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Count("SELECT count(*) FROM " + shared + table), 0);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM " + own + ".arpk_files"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM " + own + ".arpk_records"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM " + own + ".arpk_lock_keys"), 1);
}

}  // namespace
}  // namespace arpk::testing
