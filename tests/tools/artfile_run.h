// artfile's commands run inside the test process: the command line
// (support/artfile_run.h), or one import straight into a local article
// file, with what each writes to standard output and standard error kept
// to compare.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/artfile_run.h"
#include "support/temp_dir.h"
#include "tools/artfile/article_location.h"
#include "tools/artfile/command_line.h"
#include "tools/artfile/commands.h"

namespace arpk::testing {

using ArtfileResult = ArtfileRun;

// The local article file `name` in the folder `dir`.
inline ArticleLocation LocalArticleFile(const TempDir& dir, const std::string& name) {
  return {dir.path(), name, dir.Sub(name), false, ""};
}

// Imports `csv` (named "in.csv" in messages) into the file at `at`.
inline ArtfileResult ImportCsv(const ArticleLocation& at, const std::string& csv,
                               const ImportOptions& options) {
  StringSource source(csv);
  std::ostringstream out, err;
  int code = ImportCommand(at, "in.csv", source, out, err, options);
  return {code, out.str(), err.str()};
}

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace arpk::testing
