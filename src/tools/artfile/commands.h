// The commands of artfile. Each works on the article file at a location,
// writes what it makes to `out` and each error as one line "artfile: ..."
// to `err`, and returns the exit code.
#pragma once

#include <ostream>
#include <string>

#include "tools/artfile/article_location.h"
#include "tools/artfile/csv.h"
#include "tools/artfile/progress.h"

namespace arpk {

enum ArtfileExit : int {
  kArtfileOk = 0,
  kArtfileBadInput = 1,    // bad input or usage; nothing was changed
  kArtfileFileFailed = 2,  // a file could not be opened, created, read or written
};

enum class ExportFormat { kCsv, kJson };

// An empty article file; an existing file is never replaced.
int CreateCommand(const ArticleLocation& location, std::ostream& out, std::ostream& err);

// Rows sorted in memory at a time: about 36 MB with their keys. A larger
// input is sorted in runs of this many, written to temporary data and
// merged.
constexpr size_t kImportRunRows = size_t{1} << 17;

struct ImportOptions {
  size_t run_rows = kImportRunRows;  // rows sorted in memory at a time (tests make it small)
  uint64_t input_size = 0;           // bytes of the CSV text, 0 when unknown
  ProgressSettings progress{};
  std::string temp_folder{};  // of the temporary data; "" for TempDataFolder()
  bool check = false;         // report every fault and warning, write nothing
};

// Inserts the records of the CSV text from `csv` (named `csv_name` in
// messages) in one transaction, creating the file when it is missing. Every
// fault of the input is reported in one pass (the first 50 in line order,
// then how many more); on any fault nothing is stored, and a file made by
// this import is removed. With `options.check` the file is only read (and
// never created): the faults and warnings are reported, and the exit code
// is 0 when the input would load.
// Rows are inserted in key order, sorted in runs of `options.run_rows`;
// runs beyond the first wait in temporary data, which no path leaves behind.
int ImportCommand(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
                  std::ostream& out, std::ostream& err, const ImportOptions& options = {});

// Every record in key order, in the working form, as CSV (header row first)
// or as a JSON array of objects, one a line. A record whose row would not
// import again to the same stored bytes is refused, naming it and the field.
int ExportCommand(const ArticleLocation& location, ExportFormat format, std::ostream& out,
                  std::ostream& err, const ProgressSettings& progress = {});

// Record count, record length, page size, key definition, file size; as
// "name: value" lines or as one JSON object.
int StatCommand(const ArticleLocation& location, ExportFormat format, std::ostream& out,
                std::ostream& err);

// The stored bytes of every record in key order, one record a line in hex.
int DumpCommand(const ArticleLocation& location, std::ostream& out, std::ostream& err);

// Copies every record of the article file at `from` into a new article
// file at `to` (the local and the shared store, either way round) in one
// transaction. The target must not exist; on a fault the file made for it
// is removed again.
int CopyCommand(const ArticleLocation& from, const ArticleLocation& to, std::ostream& out,
                std::ostream& err, const ProgressSettings& progress = {});

}  // namespace arpk
