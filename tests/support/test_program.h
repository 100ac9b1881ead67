// A Program on the in-memory platform with a real record store loaded, in a
// fresh folder of its own that holds an empty DATA folder: the usual start
// of a test of the program's behaviour. The store is the local one, or the
// shared one that a connection string names (support/test_database.h makes
// one); the program runs the same on either.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/program.h"
#include "postgres_store/shared_store.h"
#include "sqlite_store/record_store.h"
#include "support/memory_platform.h"
#include "support/temp_dir.h"

namespace arpk::testing {

class TestProgram {
 public:
  // On the local record store.
  TestProgram() : platform_(dir_.path()), program_(platform_.platform()) {
    std::filesystem::create_directory(dir_.Sub("DATA"));
    local_ = std::make_unique<RecordStore>(dir_.path(), platform_.files());
    local_->Install(platform_.interrupts());
  }
  // On the shared store at `conninfo`; a lock wait takes no time.
  explicit TestProgram(const std::string& conninfo)
      : platform_(dir_.path()), program_(platform_.platform()) {
    std::filesystem::create_directory(dir_.Sub("DATA"));
    platform_.interrupts().SetWaitDuration(std::chrono::microseconds(0));
    shared_ = std::make_unique<SharedStore>(conninfo);
    shared_->Install(platform_.interrupts());
  }

  const TempDir& dir() const { return dir_; }
  MemoryPlatform& mp() { return platform_; }
  MemoryConsole& console() { return platform_.console(); }
  ScreenBuffer& screen() { return platform_.console().screen(); }
  Program& program() { return program_; }
  // The shared store; null on the local one.
  SharedStore* shared() { return shared_.get(); }
  // The host path of the article file.
  std::string ArticleFilePath() const { return dir_.Sub("DATA/D36_AART.XTR"); }

 private:
  TempDir dir_;
  MemoryPlatform platform_;
  std::unique_ptr<RecordStore> local_;
  std::unique_ptr<SharedStore> shared_;
  Program program_;
};

}  // namespace arpk::testing
