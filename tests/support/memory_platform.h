// The platform of the tests: a scripted console, a fixed clock, a folder of
// the test's choosing, an empty interrupt table, and the real file calls
// behind a FaultyFileSystem. Test support only: the programs never link it.
#pragma once

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "support/faulty_file_system.h"
#include "support/memory_console.h"

namespace arpk {

// A platform for tests: scripted console, fixed clock, a current directory
// of the test's choosing, no record manager installed, and the real file
// calls behind a FaultyFileSystem that fails none until told to.
class MemoryPlatform {
 public:
  explicit MemoryPlatform(std::string current_dir = ".")
      : platform_{console_, clock_, {}, std::move(current_dir), {}, files_} {
    platform_.interrupts.SetWaitDuration(std::chrono::microseconds(0));
  }
  MemoryPlatform(const MemoryPlatform&) = delete;

  Platform& platform() { return platform_; }
  MemoryConsole& console() { return console_; }
  FixedClock& clock() { return clock_; }
  Environment& environment() { return platform_.environment; }
  Interrupts& interrupts() { return platform_.interrupts; }
  FaultyFileSystem& files() { return files_; }

 private:
  MemoryConsole console_;
  FixedClock clock_;
  FaultyFileSystem files_{RealFileSystem()};
  Platform platform_;
};

}  // namespace arpk
