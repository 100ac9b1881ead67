// Everything of the PC and its operating system that the program uses,
// in one object: console, clock, environment and arguments, the current
// directory (for DOS-style names), the software interrupts and the file
// calls the program makes for itself. The program holds a reference to
// one; a test builds a MemoryPlatform.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/interrupts.h"
#include "platform/host/clock.h"
#include "platform/host/environment.h"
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

}  // namespace arpk
