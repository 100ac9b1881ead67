// artfile run inside the test process, for the tests of its commands: the
// command line, or one import straight into a local article file, with what
// each writes to standard output and standard error kept to compare.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/artfile/article_location.h"
#include "tools/artfile/command_line.h"
#include "tools/artfile/commands.h"

namespace arpk::testing {

struct ArtfileResult {
  int code = -1;
  std::string out;
  std::string err;
};

// artfile with `args` in the folder `cwd`, standard input read from `input`.
inline ArtfileResult RunArtfileIn(const std::string& cwd, const std::vector<std::string>& args,
                                  const std::string& input = "") {
  std::vector<const char*> argv = {"artfile"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out, err;
  ArtfileResult r;
  r.code = RunArtfile(static_cast<int>(argv.size()), argv.data(), cwd, in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The local article file `name` in the folder `dir`.
inline ArticleLocation LocalArticleFile(const TempDir& dir, const std::string& name) {
  return {dir.path(), name, dir.Sub(name), false, ""};
}

// Imports `csv` (named "in.csv" in messages) into the file at `at`.
inline ArtfileResult ImportCsv(const ArticleLocation& at, const std::string& csv,
                               const ImportOptions& options) {
  StringSource source(csv);
  std::ostringstream out, err;
  ArtfileResult r;
  r.code = ImportCommand(at, "in.csv", source, out, err, options);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace arpk::testing
