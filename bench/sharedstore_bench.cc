// A walk over 1,000,000 article-shaped records, Get First then Get Next to
// the end, on the local store and on the shared store (the PostgreSQL
// server ARPK_TEST_PG names; skipped without one). One iteration is one
// whole walk. The shared walk fetches ahead in batches, so its cost per
// record is far below one round trip to the server.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "article/article_record.h"
#include "postgres_store/shared_store.h"
#include "record_manager/store_status.h"
#include "sqlite_store/record_store.h"

namespace arpk {
namespace {

constexpr int kRecords = 1'000'000;
constexpr uint16_t kRecordLength = 111;
using Block = std::array<uint8_t, 128>;

void Check(int16_t status) {
  if (status != kStatusOk) std::abort();
}

std::array<uint8_t, 30> Name() { return {'W', 'A', 'L', 'K', '.', 'X', 'T', 'R'}; }

// Makes WALK.XTR with kRecords records through `store`.
void Fill(RecordRequests& store) {
  FileDefinition definition = MakeFileDefinition();
  Block block{};
  uint16_t length = 400;
  auto name = Name();
  std::array<uint8_t, 8> key{};
  Check(store.Request(kOpCreate, block, definition, length, name, 0));
  Check(store.Request(kOpOpen, block, {}, length, name, 0));
  Check(store.Request(kOpBeginTransaction, block, {}, length, key, 0));
  std::array<uint8_t, kRecordLength> record{};
  for (int i = 0; i < kRecords; ++i) {
    double k = i + 1;
    std::memcpy(record.data() + 4, &k, 8);
    length = kRecordLength;
    Check(store.Request(kOpInsert, block, record, length, key, 0));
  }
  Check(store.Request(kOpEndTransaction, block, {}, length, key, 0));
  Check(store.Request(kOpClose, block, {}, length, key, 0));
}

void Walk(benchmark::State& state, RecordRequests& store) {
  Block block{};
  uint16_t length = 0;
  auto name = Name();
  Check(store.Request(kOpOpen, block, {}, length, name, 0));
  std::array<uint8_t, kRecordLength> record{};
  std::array<uint8_t, 8> key{};
  for (auto _ : state) {
    int n = 0;
    length = kRecordLength;
    for (int16_t s = store.Request(kOpGetFirst, block, record, length, key, 0); s == kStatusOk;
         s = store.Request(kOpGetNext, block, record, length, key, 0)) {
      ++n;
      length = kRecordLength;
    }
    if (n != kRecords) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_WalkLocal(benchmark::State& state) {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "walk.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    RecordStore store(pattern);
    Fill(store);
    return pattern;
  }();
  RecordStore store(dir);
  Walk(state, store);
}
BENCHMARK(BM_WalkLocal)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WalkShared(benchmark::State& state) {
  const char* base = std::getenv("ARPK_TEST_PG");
  if (base == nullptr || *base == '\0') {
    state.SkipWithError("no PostgreSQL server: set ARPK_TEST_PG");
    return;
  }
  static const std::string conninfo = [&] {
    std::string schema = "bench_walk_" + std::to_string(getpid());
    PGconn* c = PQconnectdb(base);
    PQclear(PQexec(c, ("CREATE SCHEMA " + schema).c_str()));
    PQfinish(c);
    std::string info = std::string(base) + " options='-csearch_path=" + schema + "'";
    SharedStore store(info);
    Fill(store);
    return info;
  }();
  SharedStore store(conninfo);
  Walk(state, store);
}
BENCHMARK(BM_WalkShared)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace arpk
