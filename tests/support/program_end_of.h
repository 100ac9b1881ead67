// How a piece of code ended the program: runs it and gives the ProgramEnd
// it threw, or nothing when it returned. Tests of a way out read the end's
// exit code, screen report and error text from it.
#pragma once

#include <optional>
#include <utility>

#include "platform/dos/program_end.h"

namespace arpk::testing {

template <class Code>
std::optional<ProgramEnd> ProgramEndOf(Code&& code) {
  try {
    std::forward<Code>(code)();
  } catch (const ProgramEnd& end) {
    return end;
  }
  return std::nullopt;
}

}  // namespace arpk::testing
