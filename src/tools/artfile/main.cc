// artfile: the article-file tool. Runs the command line against the
// current directory, the process's standard streams and the settings
// ARPK_SHARED_STORE and ARTFILE_PROGRESS; the progress line is shown only
// when standard error is a terminal.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "sharedstore/record_manager_loader.h"
#include "tools/artfile/command_line.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  const char* shared = std::getenv(arpk::kSharedStoreVariable);
  const arpk::ProgressSettings progress =
      arpk::ProgressFromEnvironment(isatty(STDERR_FILENO) == 1, std::getenv("ARTFILE_PROGRESS"));
  return arpk::RunArtfile(argc, argv, ec ? std::string(".") : here.string(), std::cin, std::cout,
                          std::cerr, shared ? std::optional<std::string>(shared) : std::nullopt,
                          progress);
}
