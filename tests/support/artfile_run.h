// One run of artfile through RunArtfile in the test's process: the
// arguments after the program's name, the folder it takes as current, what
// it reads on standard input and the shared store it is given; what it
// wrote on its two streams and its exit code come back. Header-only, for
// the tests of artfile and of the stores it reaches.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/artfile/command_line.h"

namespace arpk::testing {

struct ArtfileRun {
  int code = -1;
  std::string out, err;
};

inline ArtfileRun RunArtfileIn(const std::string& dir, std::vector<std::string> args,
                               const std::string& input = "",
                               const std::optional<std::string>& shared_store = std::nullopt) {
  args.insert(args.begin(), "artfile");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out, err;
  int code =
      RunArtfile(static_cast<int>(argv.size()), argv.data(), dir, in, out, err, shared_store);
  return {code, out.str(), err.str()};
}

}  // namespace arpk::testing
