// The shared store's client library is loaded only when the shared store is
// used: with a broken libpq.so.5 first on the library path, arpk01 and
// artfile still run on local files (so neither links it), and with
// ARPK_SHARED_STORE set each says that the library could not be loaded,
// names it and fails, without touching the local files.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "e2e/article_fixtures.h"
#include "e2e/command_run.h"
#include "postgres_store/libpq_library.h"
#include "store_loader/record_manager_loader.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

TEST(SharedLibraryLoadTest, OnlyTheSharedStoreLoadsLibpq) {
  TempDir lib;
  ASSERT_TRUE(WriteBytes(lib.Sub(kLibPqName), "not a shared library\n"));
  TempDir dir;
  ASSERT_EQ(MakeArticleFile(dir.path(), "article_number,pack,mark\n7,J,J\n"), "");
  const std::map<std::string, std::string> local = {{"LD_LIBRARY_PATH", lib.path()}};

  CommandResult run = RunCommand({kArpk01}, dir.path(), local);
  EXPECT_EQ(run.status, ExitStatus::Code(0)) << Describe(run);
  EXPECT_EQ(ReadBytes(dir.Sub("D36PACK.TXT")), PackLine(7));
  CommandResult stat = RunCommand({kArtfile, "stat"}, dir.path(), local);
  EXPECT_EQ(stat.status, ExitStatus::Code(0)) << Describe(stat);

  std::map<std::string, std::string> shared = local;
  shared[kSharedStoreVariable] = "host=" + dir.path() + " dbname=none";
  const std::string why = std::string(kSharedStoreVariable) +
                          " is set, but the shared store's client library " + kLibPqName +
                          " could not be loaded: ";
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string prefix;
    int exit_code;
  } cases[] = {
      {"arpk01", {kArpk01}, "arpk01: " + why, 2},
      {"artfile export", {kArtfile, "export"}, "artfile: " + why, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandResult r = RunCommand(c.argv, dir.path(), shared);
    EXPECT_EQ(r.status, ExitStatus::Code(c.exit_code)) << Describe(r);
    EXPECT_EQ(r.err.rfind(c.prefix, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(lib.Sub(kLibPqName)), std::string::npos) << r.err;  // dlopen's reason
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadBytes(dir.Sub("D36PACK.TXT")), PackLine(7));  // as the local run left it
}

}  // namespace
}  // namespace arpk::testing
