// The steps of the pack-list walk on a real article file of 100,000
// articles (article_maker.h) in a temporary folder: one ActReadNext through
// ArticleFileAccess (key text, conversions, record manager call, store),
// the abort check with no key waiting on the memory console and on the
// plain console (input open but empty, and input at its end), and the
// whole export, per record.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "article/article_file.h"
#include "article_maker.h"
#include "driver/program.h"
#include "export/pack_list.h"
#include "input/abort_check.h"
#include "platform/console/plain_console.h"
#include "sqlite_store/record_store.h"
#include "support/memory_platform.h"

namespace arpk {
namespace {

constexpr size_t kArticles = 100'000;

// A folder holding DATA/D36_AART.XTR, made once for the whole run.
class ArticleFolder {
 public:
  static const std::string& Path() {
    static ArticleFolder folder;
    return folder.path_;
  }
  ~ArticleFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

 private:
  ArticleFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "walkbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::create_directory(path_ + "/DATA");
    if (!bench::WriteArticleFile(path_, kArticles, [](const ArticleRecord&) {}).empty())
      std::abort();
  }
  std::string path_;
};

// The program on the memory platform with the store loaded and the article
// file open, as StartProgram leaves it.
class OpenProgram {
 public:
  OpenProgram() : machine_(ArticleFolder::Path()), store_(ArticleFolder::Path()) {
    store_.Install(machine_.interrupts());
    Access(ActOpen);
    if (!program_.article.LastOk) std::abort();
  }
  ~OpenProgram() { Access(ActClose); }

  void Access(int16_t action) {
    program_.article.ActionCode = action;
    program_.article.KeyNumber = 1;
    ArticleFileAccess(program_.article);
  }
  // Positions before the first record, as the export does.
  void Rewind() {
    program_.article.Record.fill(0);
    Access(ActStartAtKey);
  }
  Program& program() { return program_; }
  MemoryConsole& console() { return machine_.console(); }

 private:
  MemoryPlatform machine_;
  RecordStore store_;
  Program program_{machine_.platform()};
};

void BM_ActReadNext(benchmark::State& state) {
  OpenProgram p;
  p.Rewind();
  for (auto _ : state) {
    p.Access(ActReadNext);
    if (!p.program().article.LastOk) p.Rewind();
    benchmark::DoNotOptimize(p.program().article.Record);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ActReadNext);

// The whole export over the file, per record: every step of the walk.
void BM_ExportPerRecord(benchmark::State& state) {
  OpenProgram p;
  for (auto _ : state) {
    p.console().AddKeys("\r", kArticles + 1);  // the final wait, after the walk
    ExportPackList(p.program().pack_list);
  }
  state.SetItemsProcessed(state.iterations() * kArticles);
}
BENCHMARK(BM_ExportPerRecord)->Unit(benchmark::kMillisecond);

void BM_CheckAbortMemoryConsole(benchmark::State& state) {
  MemoryPlatform machine;
  Program program(machine.platform());
  for (auto _ : state) CheckAbort(program.abort_check);
}
BENCHMARK(BM_CheckAbortMemoryConsole);

// The plain console on a pipe: `at_end` closes the writing end first.
void CheckAbortPlain(benchmark::State& state, bool at_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
  if (at_end) close(fds[1]);
  int null_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  {
    std::unique_ptr<Console> console = MakePlainConsole(fds[0], null_out);
    FixedClock clock;
    Platform platform{*console, clock, {}, ".", {}};
    Program program(platform);
    for (auto _ : state) CheckAbort(program.abort_check);
  }
  close(fds[0]);
  if (!at_end) close(fds[1]);
  close(null_out);
}
void BM_CheckAbortPlainConsoleEmptyInput(benchmark::State& state) { CheckAbortPlain(state, false); }
void BM_CheckAbortPlainConsoleInputAtEnd(benchmark::State& state) { CheckAbortPlain(state, true); }
BENCHMARK(BM_CheckAbortPlainConsoleEmptyInput);
BENCHMARK(BM_CheckAbortPlainConsoleInputAtEnd);

}  // namespace
}  // namespace arpk
