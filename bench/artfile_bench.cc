// artfile's import and export: rows of the sample's shape read and
// converted in memory, and whole imports and exports through the record
// store into a file in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "tools/artfile/article_rows.h"
#include "tools/artfile/commands.h"

namespace arpk {
namespace {

// Builds CSV text in memory and times three jobs on it: parsing and converting rows, importing
// them into a record file, and exporting that file as CSV. Only the first two columns differ
// between sample rows, so row 9 starts with 2,9. The store jobs work in a BenchFolder, which hands
// out the file's location and deletes the folder when the benchmark function returns.
std::string SampleRows(int rows) {
  std::string csv;
  AppendCsvHeader(csv);
  for (int i = 0; i < rows; ++i) {
    csv += std::to_string(i % 7) + "," + std::to_string(i) +
           ",103.77,1230901,24,92,20230901,696,52.64,50,0.314,RIVET,9593,C,J,J,8,X,-8,8.5,Z\n";
  }
  return csv;
}

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/artfile-XXXXXX";
    // mkdtemp replaces the X's in the string's own buffer, so pattern then holds the real folder
    // name.
    path_ = mkdtemp(pattern.data()) ? pattern : ".";
  }
  ~BenchFolder() {
    // With an error code remove_all reports a failed deletion there instead of throwing from the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ArticleLocation Location() const { return {path_, "bench.xtr", path_ + "/bench.xtr", false, ""}; }

 private:
  std::string path_;
};

void BM_ReadAndConvertRows(benchmark::State& state) {
  const std::string csv = SampleRows(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new source and reader per iteration start again at the header row, which must be read
    // before the data rows.
    StringSource source(csv);
    CsvReader reader(source);
    std::vector<std::string_view> fields;
    RowLayout layout;
    if (reader.Next(fields) != CsvResult::kRecord) {
      state.SkipWithError("the sample has no header row");
      break;
    }
    ReadHeader(fields, layout);
    ArticleRecord record;
    while (reader.Next(fields) == CsvResult::kRecord) {
      FillRecord(layout, fields, record);
      RecordToStoredForm(record);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(csv.size()));
}
BENCHMARK(BM_ReadAndConvertRows)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ImportIntoTheStore(benchmark::State& state) {
  const std::string csv = SampleRows(static_cast<int>(state.range(0)));
  BenchFolder folder;
  const ArticleLocation location = folder.Location();
  for (auto _ : state) {
    state.PauseTiming();
    // Untimed, so that every import starts without a file; on the first pass there is nothing to
    // remove, which is no error.
    std::filesystem::remove(location.host_path);
    state.ResumeTiming();
    StringSource source(csv);
    std::ostringstream out, err;
    if (ImportCommand(location, "bench", source, out, err) != 0) state.SkipWithError("import");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportIntoTheStore)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ExportCsv(benchmark::State& state) {
  const std::string csv = SampleRows(static_cast<int>(state.range(0)));
  BenchFolder folder;
  const ArticleLocation location = folder.Location();
  // One import before the loop supplies the file, so its cost stays out of the export's time.
  StringSource source(csv);
  std::ostringstream ignored;
  if (ImportCommand(location, "bench", source, ignored, ignored) != 0) {
    state.SkipWithError("import");
    return;
  }
  for (auto _ : state) {
    std::ostringstream out, err;
    if (ExportCommand(location, ExportFormat::kCsv, out, err) != 0) state.SkipWithError("export");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportCsv)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arpk
