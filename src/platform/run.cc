// Running a program body to its end; see run.h.
#include "platform/run.h"

#include <cstdio>
#include <exception>

#include "platform/program_end.h"

namespace arpk {

int RunToEnd(Console& console, const std::function<void()>& body) {
  ProgramEnd end;
  try {
    body();
  } catch (const ProgramEnd& e) {
    end = e;
  } catch (const std::exception& e) {
    end = ProgramEnd{70, {}, std::string("internal error: ") + e.what()};
  }
  if (!end.screen_report.empty()) {
    console.screen().Write(end.screen_report);
    try {
      console.Present();
    } catch (const ProgramEnd&) {
      // The screen is gone; the report still reaches standard error.
    }
  }
  console.Restore();
  if (!end.error_text.empty()) std::fprintf(stderr, "%s\n", end.error_text.c_str());
  return end.exit_code;
}

}  // namespace arpk
