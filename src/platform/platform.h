// Everything of the PC and its operating system that the program uses,
// in one object: console, clock, environment and arguments, the current
// directory (for DOS-style names), the software interrupts and the file
// calls the program makes for itself. The program holds a reference to
// one; a test builds a MemoryPlatform.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console.h"
#include "platform/console/memory_console.h"
#include "platform/dos/interrupts.h"
#include "platform/host/clock.h"
#include "platform/host/environment.h"
#include "platform/host/faulty_file_system.h"
#include "platform/host/file_system.h"

namespace arpk {

struct Platform {
  Console& console;
  Clock& clock;
  Environment environment;
  std::string current_dir;  // host folder that DOS names are relative to
  Interrupts interrupts;
  FileSystem& files = RealFileSystem();
};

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
