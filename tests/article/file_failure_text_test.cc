// The standard-error copy of an article-file failure: the file as the user
// finds it and the status's meaning after the screen's text, and where to
// run the program when the folder holds no DATA folder.
#include "article/file_failure_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

namespace arpk {
namespace {

namespace fs = std::filesystem;

TEST(FileFailureTextTest, NamesTheFileTheMeaningAndWhereToRun) {
  struct Case {
    const char* what;
    std::function<void(const testing::TempDir&)> make;
    bool shared_store;
    StoreStatus status;
    std::string detail;  // after the screen's text; "%" stands for the folder
  };
  const std::string hint =
      "\narpk01: there is no DATA folder in %; arpk01 runs in the folder "
      "that holds DATA/";
  const Case cases[] = {
      {"a file that is none", [](auto& d) { fs::create_directory(d.Sub("DATA")); }, false,
       kStatusNotARecordFile, ": DATA/D36_AART.XTR: not a record file of this store"},
      {"the names in the case found",
       [](auto& d) {
         fs::create_directory(d.Sub("data"));
         std::FILE* f = std::fopen(d.Sub("data/d36_aart.xtr").c_str(), "w");
         std::fclose(f);
       },
       false, kStatusAccessDenied, ": data/d36_aart.xtr: access denied"},
      {"no DATA folder", [](auto&) {}, false, kStatusFileNotFound,
       ": DATA/D36_AART.XTR: file not found" + hint},
      {"DATA a plain file", [](auto& d) { std::fclose(std::fopen(d.Sub("DATA").c_str(), "w")); },
       false, kStatusFileNotFound, ": DATA/D36_AART.XTR: file not found" + hint},
      {"the shared store, whatever the folder", [](auto&) {}, true, kStatusIoError,
       ": shared:DATA\\D36_AART.XTR: I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    c.make(dir);
    std::string detail = c.detail;
    if (size_t at = detail.find('%'); at != std::string::npos) detail.replace(at, 1, dir.path());
    EXPECT_EQ(
        FileFailureText("Error opening D36 file. Status = 9", c.status, c.shared_store, dir.path()),
        "Error opening D36 file. Status = 9" + detail);
  }
}

}  // namespace
}  // namespace arpk
