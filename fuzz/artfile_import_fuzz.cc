// Fuzzes `artfile import` on CSV text of any content, twice: into a folder
// without an article file and into an article file of three records. An
// import either succeeds, and then the file holds its rows besides what it
// held, or it fails with exit code 1 or 2 and leaves no trace: no file
// where there was none, the same bytes where there was one. Never a crash
// or a hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/artfile/command_line.h"

namespace {

constexpr char kBaseCsv[] =
    "article_number,pack,mark,num_12,date_20\n"
    "7,J,J,1.5,1230901\n"
    "1234,J,N,-2,0\n"
    "48031,,J,0.25,991231\n";

std::string MakeFolder() {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/arpk-import-fuzz.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// Runs artfile with `args` on `dir`, `input` as its standard input.
int Artfile(const std::string& dir, std::initializer_list<const char*> args,
            const std::string& input, std::string* out = nullptr) {
  std::vector<const char*> argv = {"artfile"};
  argv.insert(argv.end(), args);
  std::istringstream in(input);
  std::ostringstream o, e;
  int code = arpk::RunArtfile(static_cast<int>(argv.size()), argv.data(), dir, in, o, e);
  if (out) *out = o.str();
  return code;
}

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void RemoveFileSet(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path + suffix).c_str());
}

// The record count that `artfile stat` shows.
long RecordCount(const std::string& dir) {
  std::string out;
  if (Artfile(dir, {"stat"}, "", &out) != 0) std::abort();
  size_t at = out.find("\nrecords: ");
  if (at == std::string::npos) std::abort();
  return std::atol(out.c_str() + at + 10);
}

struct State {
  State() : dir(MakeFolder()), file(dir + "/DATA/D36_AART.XTR") {
    if (Artfile(dir, {"import", "-"}, kBaseCsv) != 0) std::abort();
    base = Content(file);
    RemoveFileSet(file);
  }
  ~State() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir, file, base;
};

State& TheState() {
  static State state;
  return state;
}

// The number in "imported N records into ...".
long Imported(const std::string& out) {
  long n = -1;
  if (std::sscanf(out.c_str(), "imported %ld record", &n) != 1) std::abort();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  State& s = TheState();
  const std::string csv(reinterpret_cast<const char*>(data), size);
  std::string out;

  // Into no file at all.
  RemoveFileSet(s.file);
  int code = Artfile(s.dir, {"import", "-"}, csv, &out);
  if (code == 0) {
    if (RecordCount(s.dir) != Imported(out)) std::abort();
  } else if (code == 1 || code == 2) {
    if (std::filesystem::exists(s.file)) std::abort();  // a failed import leaves no file
  } else {
    std::abort();
  }

  // Into the file of three records.
  RemoveFileSet(s.file);
  {
    std::ofstream f(s.file, std::ios::binary);
    f << s.base;
  }
  code = Artfile(s.dir, {"import", "-"}, csv, &out);
  if (code == 0) {
    if (RecordCount(s.dir) != 3 + Imported(out)) std::abort();
  } else if (code == 1 || code == 2) {
    if (Content(s.file) != s.base) std::abort();  // a failed import changes nothing
  } else {
    std::abort();
  }
  return 0;
}
