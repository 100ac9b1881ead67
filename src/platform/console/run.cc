// Running a program body to its end; see run.h.
#include "platform/console/run.h"

#include <cstdio>
#include <exception>

#include "platform/dos/program_end.h"

namespace arpk {

int RunToEnd(Console& console, const std::function<void()>& body) {
  ProgramEnd end;
  try {
    body();
  } catch (const ProgramEnd& e) {
    end = e;
  } catch (const std::exception& e) {
    end = ProgramEnd{kExitInternalError, {}, std::string("internal error: ") + e.what()};
  }
  if (!end.screen_report.empty()) {
    console.screen().Write(end.screen_report);
    try {
      console.Present();
    } catch (const ProgramEnd&) {
      // The screen is gone; the report still reaches standard error.
    }
  }
  try {
    console.Finish();
  } catch (const ProgramEnd& failed) {
    // A last screen that could not be written makes an orderly end a
    // failure; after a failure the first one's code stays, and both are told.
    if (end.exit_code == kExitNormal || end.exit_code == kExitAborted) {
      end = failed;
    } else {
      end.error_text += (end.error_text.empty() ? "" : "\n") + failed.error_text;
    }
  }
  console.Restore();
  if (!end.error_text.empty()) std::fprintf(stderr, "%s\n", end.error_text.c_str());
  return end.exit_code;
}

}  // namespace arpk
