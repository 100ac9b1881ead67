// Names of shared files: one DOS path, folders included, however it is
// written, for the program (which opens "DATA\D36_AART.XTR") and for
// artfile --file alike; the same file name in another folder, or bare, is
// another file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "postgres_store/shared_schema.h"
#include "record_manager/store_status.h"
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

TEST(SharedNamesTest, ANameIsKeptWholeOrRefused) {
  // The longest a request carries whole, and one more: that one may have
  // been cut on its way, so it is refused.
  const std::string longest = std::string(kLongestSharedFileName - 4, 'A') + ".XTR";
  for (const std::string& text : {longest, longest + "X"}) {
    SCOPED_TRACE(text.size());
    std::string name;
    StoreStatus status =
        SharedFileName({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, name);
    if (text == longest) {
      EXPECT_EQ(status, kStatusOk);
      EXPECT_EQ(name, longest);
    } else {
      EXPECT_EQ(status, kStatusInvalidFileName);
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

TEST_F(SharedArtfileNamesTest, TwoLongNamesAreTwoFilesOrRefused) {
  // Two paths that differ only beyond what a request carries: refused, and
  // nothing is made; two of the longest that fit are two files, named whole.
  const std::string folder = "ARCHIVE/" + std::string(270, 'F') + "/";
  for (const char* file : {"ACCOUNTS.XTR", "PAYROLL.XTR"}) {
    Result r = Artfile(folder + file, {"import", "-"}, "article_number\n777\n");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.err.find("too long for the shared store, which takes 254 characters at most "
                         "(this name has " +
                         std::to_string(folder.size() + std::strlen(file)) + ")"),
              std::string::npos)
        << r.err;
  }
  const std::string stem = "ARCHIVE/" + std::string(kLongestSharedFileName - 14, 'F') + "/";
  for (const char* file : {"A.XTR", "B.XTR"}) {
    const std::string article = file[0] == 'A' ? "777" : "888";
    Result r = Artfile(stem + file, {"import", "-"}, "article_number\n" + article + "\n");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  Result a = Artfile(stem + "A.XTR", {"export"});
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_NE(a.out.find(",777,"), std::string::npos) << a.out;
  EXPECT_EQ(a.out.find(",888,"), std::string::npos) << a.out;
  Result b = Artfile(stem + "B.XTR", {"stat"});
  std::string whole = stem + "B.XTR";
  std::replace(whole.begin(), whole.end(), '/', '\\');
  EXPECT_NE(b.out.find("file: shared:" + whole + "\nrecords: 1\n"), std::string::npos) << b.out;
}

}  // namespace
}  // namespace arpk
