// The program's state in one object: the platform it runs on and the
// variables of each subsystem, named as the subsystems name them. Each
// subsystem is given, when it is made, the subsystems below it that it works
// with; the program passes in its own ways out (the abort check's
// QuitProgram, the lock diagnostics after each record manager request).
// A test makes a fresh Program on a MemoryPlatform.
#pragma once

#include "article/article_file.h"
#include "article/lock_diagnostics.h"
#include "driver/driver.h"
#include "export/pack_list.h"
#include "input/abort_check.h"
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
  Program& operator=(const Program&) = delete;

  Platform& platform;
  Console& console;

  ScreenFrame frame{console.screen()};
  Stamps stamps{platform.clock};
  KeyPair keys;
  LineEditor editor{console, keys};
  LockDiagnostics lock_diagnostics{console, platform.environment};
  RecordManagerState recman{platform.interrupts, &lock_diagnostics};
  ArticleFile article{console, platform.current_dir, recman};
  AbortCheck abort_check{console, keys, frame, editor, [this] { QuitProgram(*this); }};
  PackListExport pack_list{console, platform.files, platform.current_dir, article, abort_check};
};

}  // namespace arpk
