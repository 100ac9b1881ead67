// Sorted runs and their merge; see sorted_runs.h.
//
// A run on file is a sequence of entries, each the row's line and the
// length of its article number as written (32 bits each, in this machine's
// order), the stored record, and the number's characters; the key is read
// from the record.
#include "tools/artfile/sorted_runs.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace arpk {
namespace {

constexpr size_t kEntryHead = 2 * sizeof(uint32_t);
constexpr size_t kReadBuffer = size_t{64} << 10;
constexpr size_t kMostReserved = size_t{1} << 18;

double KeyOf(const uint8_t* record) {
  double key;
  std::memcpy(&key, record + kArticleNumberOffset, sizeof key);
  return key;
}

}  // namespace

// Where the merge stands in one run: its current row, until the end.
class SortedRuns::Cursor {
 public:
  virtual ~Cursor() = default;
  // Moves to the next row: true when there is one, false at the end; fails
  // when the run could not be read.
  virtual StatusOr<bool> Advance() = 0;
  SortedRow row;
};

namespace {

// The last run, still in memory and sorted.
class MemoryCursor : public SortedRuns::Cursor {
 public:
  using Row = std::function<void(size_t, SortedRow&)>;
  MemoryCursor(size_t count, Row fill) : count_(count), fill_(std::move(fill)) {}
  StatusOr<bool> Advance() override {
    if (next_ == count_) return false;
    fill_(next_++, row);
    return true;
  }

 private:
  const size_t count_;
  Row fill_;
  size_t next_ = 0;
};

// A run written to temporary data, read back through a buffer of its own.
class FileCursor : public SortedRuns::Cursor {
 public:
  FileCursor(TempDataFile& file, uint64_t begin, uint64_t end)
      : file_(file), offset_(begin), end_(end), buffer_(kReadBuffer) {}

  StatusOr<bool> Advance() override {
    pos_ += consumed_;
    consumed_ = 0;
    if (pos_ == filled_ && offset_ == end_) return false;
    uint32_t head[2];
    if (Status have = Have(kEntryHead); !have.ok()) return have;
    std::memcpy(head, buffer_.data() + pos_, kEntryHead);
    const size_t size = kEntryHead + kArticleRecordLength + head[1];
    if (Status have = Have(size); !have.ok()) return have;
    const char* entry = buffer_.data() + pos_;
    row.line = static_cast<int>(head[0]);
    row.record = reinterpret_cast<const uint8_t*>(entry + kEntryHead);
    row.key = KeyOf(row.record);
    row.number = std::string_view(entry + kEntryHead + kArticleRecordLength, head[1]);
    consumed_ = size;
    return true;
  }

 private:
  // Makes `size` bytes of the run available from pos_ on.
  Status Have(size_t size) {
    if (filled_ - pos_ >= size) return Status::Ok();
    std::memmove(buffer_.data(), buffer_.data() + pos_, filled_ - pos_);
    filled_ -= pos_;
    pos_ = 0;
    if (size > buffer_.size()) buffer_.resize(size);
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(buffer_.size() - filled_, end_ - offset_));
    StatusOr<size_t> read = file_.ReadAt(offset_, buffer_.data() + filled_, want);
    if (!read.ok()) return read.status();
    offset_ += *read;
    filled_ += *read;
    if (filled_ >= size) return Status::Ok();
    return Status::Error("temporary data ended early");
  }

  TempDataFile& file_;
  uint64_t offset_;  // of the first byte not yet in the buffer
  const uint64_t end_;
  std::vector<char> buffer_;
  size_t pos_ = 0;       // of the current entry in the buffer
  size_t filled_ = 0;    // bytes in the buffer
  size_t consumed_ = 0;  // size of the current entry
};

// Orders the heap with the least row on top.
bool After(const SortedRuns::Cursor* a, const SortedRuns::Cursor* b) {
  return a->row.key > b->row.key || (a->row.key == b->row.key && a->row.line > b->row.line);
}

}  // namespace

SortedRuns::SortedRuns(size_t run_rows, std::string folder, size_t merge_width)
    : run_rows_(std::max<size_t>(run_rows, 1)),
      merge_width_(std::max<size_t>(merge_width, 2)),
      folder_(std::move(folder)) {}

SortedRuns::~SortedRuns() = default;

Status SortedRuns::Add(const ArticleRecord& record, int line, std::string_view number) {
  if (records_.capacity() == 0) {  // at once, not by doubling: a run's memory is its rows
    records_.reserve(std::min(run_rows_, kMostReserved));
    keys_.reserve(std::min(run_rows_, kMostReserved));
    number_ends_.reserve(std::min(run_rows_, kMostReserved));
  }
  if (records_.size() == run_rows_) {  // written only now: the last run stays in memory
    if (Status written = WriteRun(); !written.ok()) return written;
  }
  keys_.push_back({KeyOf(record.data()), line, static_cast<uint32_t>(records_.size())});
  records_.push_back(record);
  numbers_ += number;
  number_ends_.push_back(static_cast<uint32_t>(numbers_.size()));
  return Status::Ok();
}

void SortedRuns::SortRun() {
  std::sort(keys_.begin(), keys_.end(), [](const KeyLine& a, const KeyLine& b) {
    return a.key < b.key || (a.key == b.key && a.line < b.line);
  });
}

SortedRow SortedRuns::MemoryRow(size_t i) const {
  const KeyLine& k = keys_[i];
  const uint32_t number_begin = k.index == 0 ? 0 : number_ends_[k.index - 1];
  return {k.key, k.line, records_[k.index].data(),
          std::string_view(numbers_).substr(number_begin, number_ends_[k.index] - number_begin)};
}

Status SortedRuns::WriteRun() {
  if (!file_.is_open()) {
    if (folder_.empty()) folder_ = TempDataFolder();
    if (Status opened = file_.Open(folder_); !opened.ok()) return opened;
  }
  SortRun();
  const uint64_t begin = file_.size();
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (Status appended = AppendEntry(MemoryRow(i)); !appended.ok()) return appended;
  }
  file_runs_.emplace_back(begin, file_.size());
  ++runs_written_;
  records_.clear();
  keys_.clear();
  numbers_.clear();
  number_ends_.clear();
  return Status::Ok();
}

// The merge of sorted runs: the least row of all, run after run.
class SortedRuns::Merge {
 public:
  // Takes the cursors, each before its first row.
  Status Start(std::vector<std::unique_ptr<Cursor>> cursors) {
    cursors_ = std::move(cursors);
    for (const std::unique_ptr<Cursor>& cursor : cursors_) {
      StatusOr<bool> advanced = cursor->Advance();
      if (!advanced.ok()) return advanced.status();
      if (*advanced) heap_.push_back(cursor.get());
    }
    std::make_heap(heap_.begin(), heap_.end(), After);
    return Status::Ok();
  }

  StatusOr<Next> NextRow(SortedRow& row) {
    if (last_ != nullptr) {  // the run of the last row moves on only now: its row was in use
      StatusOr<bool> advanced = last_->Advance();
      if (!advanced.ok()) return advanced.status();
      if (*advanced) {
        heap_.push_back(last_);
        std::push_heap(heap_.begin(), heap_.end(), After);
      }
      last_ = nullptr;
    }
    if (heap_.empty()) return Next::kEnd;
    std::pop_heap(heap_.begin(), heap_.end(), After);
    last_ = heap_.back();
    heap_.pop_back();
    row = last_->row;
    return Next::kRow;
  }

 private:
  std::vector<std::unique_ptr<Cursor>> cursors_;
  std::vector<Cursor*> heap_;  // of the runs not at their end
  Cursor* last_ = nullptr;     // the run of the last row handed out
};

Status SortedRuns::AppendEntry(const SortedRow& row) {
  const uint32_t head[2] = {static_cast<uint32_t>(row.line),
                            static_cast<uint32_t>(row.number.size())};
  entry_.assign(reinterpret_cast<const char*>(head), kEntryHead);
  entry_.append(reinterpret_cast<const char*>(row.record), kArticleRecordLength);
  entry_.append(row.number);
  return file_.Append(entry_);
}

Status SortedRuns::MergeFirstRuns() {
  std::vector<std::unique_ptr<Cursor>> cursors;
  for (size_t i = 0; i < merge_width_; ++i) {
    cursors.push_back(
        std::make_unique<FileCursor>(file_, file_runs_[i].first, file_runs_[i].second));
  }
  Merge merge;
  if (Status started = merge.Start(std::move(cursors)); !started.ok()) return started;
  const uint64_t begin = file_.size();
  SortedRow row;
  for (;;) {
    StatusOr<Next> next = merge.NextRow(row);
    if (!next.ok()) return next.status();
    if (*next == Next::kEnd) break;
    if (Status appended = AppendEntry(row); !appended.ok()) return appended;
  }
  if (Status flushed = file_.Flush(); !flushed.ok()) return flushed;
  // The merged runs follow one another in the file: their space is freed.
  file_.Release(file_runs_.front().first, file_runs_[merge_width_ - 1].second);
  file_runs_.erase(file_runs_.begin(), file_runs_.begin() + static_cast<ptrdiff_t>(merge_width_));
  file_runs_.emplace_back(begin, file_.size());
  return Status::Ok();
}

Status SortedRuns::Finish() {
  SortRun();
  if (file_runs_.empty()) return Status::Ok();  // the one run in memory: handed out directly
  if (Status flushed = file_.Flush(); !flushed.ok()) return flushed;
  while (file_runs_.size() + 1 > merge_width_) {
    if (Status merged = MergeFirstRuns(); !merged.ok()) return merged;
  }
  std::vector<std::unique_ptr<Cursor>> cursors;
  for (const auto& [begin, end] : file_runs_)
    cursors.push_back(std::make_unique<FileCursor>(file_, begin, end));
  cursors.push_back(std::make_unique<MemoryCursor>(
      keys_.size(), [this](size_t i, SortedRow& r) { r = MemoryRow(i); }));
  merge_ = std::make_unique<Merge>();
  return merge_->Start(std::move(cursors));
}

StatusOr<SortedRuns::Next> SortedRuns::NextRow(SortedRow& row) {
  if (merge_) return merge_->NextRow(row);
  // No run was written: the one in memory.
  if (memory_next_ == keys_.size()) return Next::kEnd;
  row = MemoryRow(memory_next_++);
  return Next::kRow;
}

}  // namespace arpk
