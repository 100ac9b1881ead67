// make_articles: the article files of the whole-program comparison. Writes
// COUNT articles (article_maker.h) into a new article file through the
// record store, inserted in a random order of article numbers, and the same
// rows in the same order as artfile's CSV when a CSV path is given.
//
//   make_articles COUNT ARTICLE_FOLDER [CSV_FILE]
//
// ARTICLE_FOLDER gets DATA/D36_AART.XTR, as arpk01 finds it there.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "article_maker.h"
#include "tools/artfile/article_rows.h"

namespace arpk {
namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "make_articles: %s\n", what.c_str());
  return 1;
}

int Run(long count, const std::string& folder, const char* csv_path) {
  if (mkdir((folder + "/DATA").c_str(), 0777) != 0 && errno != EEXIST)
    return Fail(folder + "/DATA: " + std::strerror(errno));
  FILE* csv = nullptr;
  if (csv_path != nullptr && (csv = std::fopen(csv_path, "w")) == nullptr)
    return Fail(std::string(csv_path) + ": " + std::strerror(errno));

  std::string line;
  RowTexts row;  // reused from record to record
  if (csv) AppendCsvHeader(line);
  std::string failed =
      bench::WriteArticleFile(folder, static_cast<size_t>(count), [&](const ArticleRecord& r) {
        if (!csv) return;
        FormatRow(r, row);
        AppendCsvRow(row, line);
        if (line.size() > (1 << 16)) {
          std::fwrite(line.data(), 1, line.size(), csv);
          line.clear();
        }
      });
  if (!failed.empty()) return Fail(failed);
  if (csv) {
    std::fwrite(line.data(), 1, line.size(), csv);
    if (std::fclose(csv) != 0) return Fail(std::string(csv_path) + ": " + std::strerror(errno));
  }
  return 0;
}

}  // namespace
}  // namespace arpk

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make_articles COUNT ARTICLE_FOLDER [CSV_FILE]\n");
    return 2;
  }
  char* end = nullptr;
  long count = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || count < 0 || count > 100'000'000) {
    std::fprintf(stderr, "make_articles: COUNT must be 0 to 100000000\n");
    return 2;
  }
  return arpk::Run(count, argv[2], argc == 4 ? argv[3] : nullptr);
}
