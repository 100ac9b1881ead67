// artfile: the article-file tool. Runs the command line against the
// current directory, the process's standard streams and the setting
// ARPK_SHARED_STORE.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/standard_descriptors.h"
#include "sharedstore/record_manager_loader.h"
#include "tools/artfile/command_line.h"

int main(int argc, char** argv) {
  // First of all: no file opened from here on may become standard output.
  std::string closed_error;
  if (!arpk::OccupyClosedStandardDescriptors(closed_error)) {
    std::fprintf(stderr, "artfile: %s\n", closed_error.c_str());
    return 2;
  }
  std::ios::sync_with_stdio(false);
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  const char* shared = std::getenv(arpk::kSharedStoreVariable);
  int code =
      arpk::RunArtfile(argc, argv, ec ? std::string(".") : here.string(), std::cin, std::cout,
                       std::cerr, shared ? std::optional<std::string>(shared) : std::nullopt);
  // What was written to standard output must have arrived: a write that
  // failed (closed, full, a pipe no one reads) is no success.
  if (!std::cout.flush() && code == 0) {
    std::cerr << "artfile: cannot write the standard output" << std::endl;
    return 2;
  }
  return code;
}
