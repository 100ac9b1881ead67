// The program's state in one object: the platform it runs on and the
// variables of each subsystem, named as the subsystems name them. A test
// makes a fresh Program on a MemoryPlatform.
#pragma once

#include "article/article_file.h"
#include "article/lock_diagnostics.h"
#include "input/key_reader.h"
#include "input/line_editor.h"
#include "platform/platform.h"
#include "recman/record_manager_call.h"
#include "screen/screen_frame.h"
#include "screen/stamps.h"

namespace arpk {

struct Program {
  explicit Program(Platform& platform) : platform(platform), console(platform.console) {}
  Program(const Program&) = delete;

  Platform& platform;
  Console& console;

  ScreenFrame frame;
  Stamps stamps;
  KeyPair keys;
  LineEditor editor;
  LockDiagnostics lock_diagnostics{console, platform.environment};
  RecordManagerState recman{platform.interrupts, &lock_diagnostics};
  ArticleFile article;
};

}  // namespace arpk
