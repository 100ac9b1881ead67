// Ending the program by unwinding to main; see program_end.h.
#include "platform/dos/program_end.h"

#include <utility>

namespace arpk {

void EndProgram(int exit_code) { throw ProgramEnd{exit_code, {}, {}}; }

void EndWithMessage(int exit_code, std::string message) {
  throw ProgramEnd{exit_code, {}, std::move(message)};
}

void RuntimeError(int number, const std::string& cause) {
  std::string report = "Runtime error " + std::to_string(number);
  std::string text = cause.empty() ? report : report + ": " + cause;
  throw ProgramEnd{number, report, text};
}

}  // namespace arpk
