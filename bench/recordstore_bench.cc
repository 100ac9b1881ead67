// The per-record cost of a walk over a record file of 100,000 records: Get
// Next stepping the handle's live statement (straight, and through the
// record manager interrupt as the program calls it), against a fresh
// `WHERE key > ? ORDER BY key LIMIT 1` search per record, and SQLite's own
// step over the table as the floor. Each iteration reads one record.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "article/article_record.h"
#include "platform/dos/interrupts.h"
#include "record_manager/interrupt_handler.h"
#include "record_manager/store_status.h"
#include "sqlite_store/record_store.h"

namespace arpk {
namespace {

// Builds a record file once per benchmark function call and times reading it record by record, in
// four ways. Two go through RecordStore, by direct requests or by a parameter block and an
// interrupt, and keep their place in the position block that was passed to the open. The other two
// run SQL on the same table through their own connection. Each loop goes back to the first record
// when it reaches the end, so it can run for any number of iterations.
constexpr int kRecords = 100'000;
constexpr uint16_t kRecordLength = 111;
using Record = std::array<uint8_t, kRecordLength>;
using Block = std::array<uint8_t, 128>;

// A temporary folder holding FILE.XTR with kRecords article-shaped records.
class BenchFile {
 public:
  // Creates, opens, fills and closes the file in that order, with all inserts in one transaction.
  // The store is local, so it is gone before a benchmark opens the file.
  BenchFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rsbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    RecordStore store(dir_);
    FileDefinition definition = MakeFileDefinition();
    Block block{};
    uint16_t length = 400;
    // Create and open take the file name in the key argument; the later requests pass the 8-byte
    // key buffer there.
    std::array<uint8_t, 30> name{'F', 'I', 'L', 'E', '.', 'X', 'T', 'R'};
    std::array<uint8_t, 8> key{};
    Check(store.Request(kOpCreate, block, definition, length, name, 0));
    Check(store.Request(kOpOpen, block, {}, length, name, 0));
    Check(store.Request(kOpBeginTransaction, block, {}, length, key, 0));
    for (int i = 0; i < kRecords; ++i) {
      Record record{};
      double k = i + 1;
      // The key is a double in bytes 4 to 11, running from 1 to 100,000 without gaps. The fresh
      // search relies on all of them being above 0.
      std::memcpy(record.data() + 4, &k, 8);
      record[85] = 1;
      // J goes to every i divisible by 3, so to keys 1, 4, 7 and so on: 33,334 of the 100,000
      // records.
      record[86] = i % 3 ? 'N' : 'J';
      // Set anew for each insert, so that nothing a request may leave in length carries over.
      length = kRecordLength;
      Check(store.Request(kOpInsert, block, record, length, key, 0));
    }
    Check(store.Request(kOpEndTransaction, block, {}, length, key, 0));
    Check(store.Request(kOpClose, block, {}, length, key, 0));
  }
  ~BenchFile() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }
  std::string path() const { return dir_ + "/FILE.XTR"; }

  // Ends the process on any other status, so that no time is measured on a half-made file.
  static void Check(int status) {
    if (status != kStatusOk) std::abort();
  }

 private:
  std::string dir_;
};

void GetNextLiveStatement(benchmark::State& state) {
  BenchFile file;
  // Declared after the file, so the store is destroyed before the folder is removed.
  RecordStore store(file.dir());
  Block block{};
  Record record{};
  std::array<uint8_t, 30> key{'F', 'I', 'L', 'E', '.', 'X', 'T', 'R'};
  uint16_t length = 0;
  BenchFile::Check(store.Request(kOpOpen, block, {}, length, key, 0));
  length = kRecordLength;
  // Sets the position on key 1, so the first timed Get Next asks for key 2.
  BenchFile::Check(store.Request(kOpGetFirst, block, record, length, key, 0));
  for (auto _ : state) {
    length = kRecordLength;
    // After a Get First, 99,999 steps succeed and the next one fails. One iteration in 100,000
    // therefore makes two requests, which hardly moves the average.
    if (store.Request(kOpGetNext, block, record, length, key, 0) != kStatusOk) {
      length = kRecordLength;
      // Back to the start at the end of the file; the next step measures.
      (void)store.Request(kOpGetFirst, block, record, length, key, 0);
    }
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetNextLiveStatement);

void GetNextThroughInterrupt(benchmark::State& state) {
  BenchFile file;
  RecordStore store(file.dir());
  Interrupts interrupts;
  store.Install(interrupts);
  FarMemory& memory = interrupts.memory();
  Block position{};
  Record record{};
  std::array<uint8_t, 30> key{'F', 'I', 'L', 'E', '.', 'X', 'T', 'R'};
  std::array<uint8_t, 2> status{};
  std::array<uint8_t, kParameterBlockLength> pb{};
  // Gives each buffer a segment that the parameter block can name. Declared after the buffers, the
  // mappings end before the memory they refer to.
  ScopedFarMapping data_map(memory, record), position_map(memory, position), key_map(memory, key),
      status_map(memory, status), pb_map(memory, pb);
  // Stores a 16-bit value low byte first: 0x1234 at 4 puts 0x34 in byte 4 and 0x12 in byte 5.
  auto word = [&](size_t at, uint16_t v) {
    pb[at] = static_cast<uint8_t>(v);
    pb[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // Fills the whole parameter block for every call, so that work is part of the measured time. A
  // far pointer takes two words, offset before segment; the position block is passed twice, at
  // offset 38 and at offset 0.
  auto call = [&](uint16_t op, uint16_t length) {
    word(0, 0);
    word(2, data_map.pointer().segment);
    word(4, length);
    word(6, 38);
    word(8, position_map.pointer().segment);
    word(10, 0);
    word(12, position_map.pointer().segment);
    word(14, op);
    word(16, 0);
    word(18, key_map.pointer().segment);
    pb[20] = 0xFF;
    pb[21] = 0;
    word(22, 0);
    word(24, status_map.pointer().segment);
    word(26, kParameterBlockInterfaceId);
    Registers regs;
    regs.ds = pb_map.pointer().segment;
    interrupts.Intr(kRecordManagerVector, regs);
    // The result comes back through the mapped status bytes, low byte first, and not in a
    // register.
    return status[0] | status[1] << 8;
  };
  BenchFile::Check(call(kOpOpen, 0));
  BenchFile::Check(call(kOpGetFirst, kRecordLength));
  for (auto _ : state) {
    if (call(kOpGetNext, kRecordLength) != kStatusOk) call(kOpGetFirst, kRecordLength);
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetNextThroughInterrupt);

// A read-only connection of its own on the file and one statement on it.
class RawStatement {
 public:
  // NOMUTEX leaves out the connection's locking, which is enough while one thread uses it;
  // PERSISTENT tells SQLite that the statement will be kept and run many times.
  RawStatement(const std::string& path, const char* sql) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  }
  ~RawStatement() {
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// The same walk done by searching afresh for every record.
void GetNextFreshSearch(benchmark::State& state) {
  BenchFile file;
  RawStatement statement(file.path(),
                         "SELECT key, data FROM records WHERE key > ?1 ORDER BY key LIMIT 1");
  sqlite3_stmt* next = statement.get();
  Record record{};
  std::array<uint8_t, 8> key{};
  // Below the smallest key, so the first search finds key 1; going back to 0 after key 100,000
  // starts the walk over.
  double current = 0;
  for (auto _ : state) {
    sqlite3_bind_double(next, 1, current);
    if (sqlite3_step(next) == SQLITE_ROW) {
      current = sqlite3_column_double(next, 0);
      // Copied before the reset below, because SQLite's blob pointer is valid only until the
      // statement is stepped or reset.
      std::memcpy(record.data(), sqlite3_column_blob(next, 1), kRecordLength);
      std::memcpy(key.data(), record.data() + 4, 8);
    } else {
      current = 0;
    }
    // A statement that has returned a row must be reset before the next bind, which would
    // otherwise fail.
    sqlite3_reset(next);
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetNextFreshSearch);

// The floor: one statement stepped over the whole table.
void SqliteStepOverTable(benchmark::State& state) {
  BenchFile file;
  RawStatement statement(file.path(), "SELECT key, data FROM records ORDER BY key");
  sqlite3_stmt* all = statement.get();
  Record record{};
  for (auto _ : state) {
    if (sqlite3_step(all) == SQLITE_ROW) {
      std::memcpy(record.data(), sqlite3_column_blob(all, 1), kRecordLength);
    } else {
      // The iteration that meets the end only rewinds and reads no record, which happens once in
      // 100,001.
      sqlite3_reset(all);
    }
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SqliteStepOverTable);

}  // namespace
}  // namespace arpk
