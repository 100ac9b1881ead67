// A Program on the in-memory platform with the real record store loaded,
// in a fresh folder of its own that holds an empty DATA folder: the usual
// start of a test of the program's behaviour.
#pragma once

#include <filesystem>

#include "driver/program.h"
#include "platform/platform.h"
#include "recordstore/record_store.h"
#include "support/temp_dir.h"

namespace arpk::testing {

class TestProgram {
 public:
  TestProgram()
      : platform_(dir_.path()),
        store_(dir_.path(), platform_.files()),
        program_(platform_.platform()) {
    std::filesystem::create_directory(dir_.Sub("DATA"));
    store_.Install(platform_.interrupts());
  }

  const TempDir& dir() const { return dir_; }
  MemoryPlatform& mp() { return platform_; }
  MemoryConsole& console() { return platform_.console(); }
  ScreenBuffer& screen() { return platform_.console().screen(); }
  Program& program() { return program_; }
  // The host path of the article file.
  std::string ArticleFilePath() const { return dir_.Sub("DATA/D36_AART.XTR"); }

 private:
  TempDir dir_;
  MemoryPlatform platform_;
  RecordStore store_;
  Program program_;
};

}  // namespace arpk::testing
