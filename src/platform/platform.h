// Everything of the PC and its operating system that the program uses,
// in one object: console, clock, environment and arguments, the current
// directory (for DOS-style names) and the software interrupts. The program
// holds a reference to one; a test builds a MemoryPlatform.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/interrupts.h"
#include "platform/memory_console.h"

namespace arpk {

struct Platform {
  Console& console;
  Clock& clock;
  Environment environment;
  std::string current_dir;  // host folder that DOS names are relative to
  Interrupts interrupts;
};

// A platform for tests: scripted console, fixed clock, a current directory
// of the test's choosing, no record manager installed.
class MemoryPlatform {
 public:
  explicit MemoryPlatform(std::string current_dir = ".")
      : platform_{console_, clock_, {}, std::move(current_dir), {}} {
    platform_.interrupts.SetWaitDuration(std::chrono::microseconds(0));
  }
  MemoryPlatform(const MemoryPlatform&) = delete;

  Platform& platform() { return platform_; }
  MemoryConsole& console() { return console_; }
  FixedClock& clock() { return clock_; }
  Environment& environment() { return platform_.environment; }
  Interrupts& interrupts() { return platform_.interrupts; }

 private:
  MemoryConsole console_;
  FixedClock clock_;
  Platform platform_;
};

}  // namespace arpk
