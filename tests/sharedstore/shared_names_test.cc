// Names of shared files: one DOS path, folders included, however it is
// written, for the program (which opens "DATA\D36_AART.XTR") and for
// artfile --file alike; the same file name in another folder, or bare, is
// another file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "record_manager/store_status.h"
#include "sharedstore/shared_schema.h"
#include "support/artfile_run.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace arpk {
namespace {

TEST(SharedNamesTest, EverySpellingOfAPathGivesOneName) {
  struct Case {
    const char* written;
    const char* name;  // nullptr: refused with status 11
  };
  const Case cases[] = {
      {"DATA\\D36_AART.XTR", "DATA\\D36_AART.XTR"},
      {"data/d36_aart.xtr", "DATA\\D36_AART.XTR"},
      {"C:Data\\D36_aart.XTR", "DATA\\D36_AART.XTR"},
      {"\\DATA\\D36_AART.XTR", "DATA\\D36_AART.XTR"},
      {"./DATA/OLD/../D36_AART.XTR", "DATA\\D36_AART.XTR"},
      {"DATA\\D36_AART.XTR   ", "DATA\\D36_AART.XTR"},
      {"D36_AART.XTR", "D36_AART.XTR"},
      {"OTHER/D36_AART.XTR", "OTHER\\D36_AART.XTR"},
      {"data/o'neil;--.xtr", "DATA\\O'NEIL;--.XTR"},
      {"", nullptr},
      {"DATA\\", nullptr},
      {"DATA\\\\D36_AART.XTR", nullptr},
      {"../D36_AART.XTR", nullptr},
      {"DATA/..", nullptr},
      {"DATA/D36?AART.XTR", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    std::string text = c.written, name = "unchanged";
    StoreStatus status =
        SharedFileName({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, name);
    if (c.name == nullptr) {
      EXPECT_EQ(status, kStatusInvalidFileName) << name;
    } else {
      EXPECT_EQ(status, kStatusOk);
      EXPECT_EQ(name, c.name);
    }
  }
}

class SharedArtfileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!db_.available()) GTEST_SKIP() << "no PostgreSQL server: set ARPK_TEST_PG";
  }
  using Result = testing::ArtfileRun;
  // artfile in the test's folder on the test's shared store; `file` empty:
  // no --file.
  Result Artfile(const std::string& file, std::vector<std::string> args,
                 const std::string& input = "") {
    if (!file.empty()) args.insert(args.begin(), {"--file", file});
    return testing::RunArtfileIn(dir_.path(), std::move(args), input, db_.conninfo());
  }
  testing::TestDatabase db_;
  testing::TempDir dir_;
};

TEST_F(SharedArtfileNamesTest, AFileImportedWithAFolderIsTheOneTheProgramReads) {
  Result imported = Artfile("data/d36_aart.xtr", {"import", "-"}, "article_number\n1\n2\n3\n");
  ASSERT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(imported.out, "imported 3 records into shared:DATA\\D36_AART.XTR\n");

  // No --file: the program's own name, DATA\D36_AART.XTR.
  for (const std::string& file :
       {std::string(), std::string("DATA\\D36_AART.XTR"), std::string("Data/D36_aart.XTR"),
        dir_.Sub("DATA/D36_AART.XTR")}) {
    SCOPED_TRACE("--file " + file);
    Result r = Artfile(file, {"stat"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("file: shared:DATA\\D36_AART.XTR\nrecords: 3\n"), std::string::npos)
        << r.out;
  }
  // The same file name in another folder, or bare, is another file.
  for (const char* file : {"OTHER/D36_AART.XTR", "D36_AART.XTR"}) {
    SCOPED_TRACE(file);
    Result r = Artfile(file, {"stat"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("(status 12)"), std::string::npos) << r.err;
  }
  // A name goes to the server as a parameter, quotes and all.
  ASSERT_EQ(Artfile("DATA/O'NEIL;--.XTR", {"create"}).code, 0);
  EXPECT_EQ(Artfile("data/o'neil;--.xtr", {"stat"}).code, 0);
  // Nothing of it is local.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(SharedArtfileNamesTest, ANameTheStoreCannotTakeIsRefusedBeforeAnyConnection) {
  for (const std::string& file : {std::string("../D36_AART.XTR"), std::string("/elsewhere/A.XTR"),
                                  std::string("DATA/A*.XTR")}) {
    SCOPED_TRACE(file);
    Result r = Artfile(file, {"create"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("artfile: --file ")) << r.err;
  }
}

}  // namespace
}  // namespace arpk
