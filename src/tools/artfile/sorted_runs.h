// The rows of an import on their way to the store, put in key order with
// bounded memory. Rows wait in a run of at most `run_rows`; a full run is
// sorted and written to a file of temporary data, and at the end the runs
// written and the last one (still in memory) are merged. An import whose
// rows fit one run never touches the disk. Rows of equal keys come in the
// order of their lines, so the first of them is the one written first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "article/article_record.h"
#include "status/status.h"
#include "tools/artfile/temp_data_file.h"

namespace arpk {

// One row as the sort hands it out; the views stay valid until the next
// call of Next.
struct SortedRow {
  double key = 0;  // the stored article number
  int line = 0;
  const uint8_t* record = nullptr;  // kArticleRecordLength bytes, stored form
  std::string_view number;          // the article number as written
};

class SortedRuns {
 public:
  static constexpr size_t kMergeWidth = 128;

  // `folder` holds the temporary data; "" for TempDataFolder(), looked up
  // when the first run is written. At most `merge_width` runs are merged
  // at once (each with a read buffer of its own): when more were written,
  // the first of them are merged into one first, as often as needed.
  SortedRuns(size_t run_rows, std::string folder, size_t merge_width = kMergeWidth);
  ~SortedRuns();
  SortedRuns(const SortedRuns&) = delete;
  SortedRuns& operator=(const SortedRuns&) = delete;

  // Adds the row of `record` (stored form); fails when a full run cannot
  // be written.
  Status Add(const ArticleRecord& record, int line, std::string_view number);
  // Ends the adding: from here on Next hands out the rows in order.
  Status Finish();

  enum class Next { kRow, kEnd };
  // The next row in order of key, then line, or the end; fails when
  // temporary data cannot be read back.
  StatusOr<Next> NextRow(SortedRow& row);

  // Runs sorted in memory and written to temporary data so far.
  size_t runs_written() const { return runs_written_; }

  class Cursor;
  class Merge;

 private:
  struct KeyLine {
    double key;
    int line;
    uint32_t index;  // of the row in the run
  };
  void SortRun();
  // Row `i` of the sorted run in memory.
  SortedRow MemoryRow(size_t i) const;
  Status WriteRun();
  Status AppendEntry(const SortedRow& row);
  // Merges the first merge_width_ runs on file into one at its end.
  Status MergeFirstRuns();

  const size_t run_rows_;
  const size_t merge_width_;
  std::string folder_;
  // The run in memory, in the order added, and its keys (sorted once full).
  std::vector<ArticleRecord> records_;
  std::vector<KeyLine> keys_;
  std::string numbers_;                // the article numbers as written, one after another
  std::vector<uint32_t> number_ends_;  // where each ends in numbers_
  TempDataFile file_;
  std::vector<std::pair<uint64_t, uint64_t>> file_runs_;  // [begin, end) in file_
  std::string entry_;                                     // scratch for WriteRun
  size_t runs_written_ = 0;
  std::unique_ptr<Merge> merge_;  // of the runs, when some were written
  size_t memory_next_ = 0;        // the next row of the run in memory, when it is the only one
};

}  // namespace arpk
