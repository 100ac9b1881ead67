// artfile: the article-file tool. Runs the command line against the
// current directory, the process's standard streams and the settings
// ARPK_SHARED_STORE and ARTFILE_PROGRESS; the progress line is shown only
// when standard error is a terminal. Standard output is written through a
// checked descriptor buffer, and a file there is flushed to disk and closed
// before a command counts as done.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/host/standard_descriptors.h"
#include "store_loader/record_manager_loader.h"
#include "tools/artfile/command_line.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/descriptor_output.h"

int main(int argc, char** argv) {
  // First of all: no file opened from here on may become standard output.
  if (arpk::Status occupied = arpk::OccupyClosedStandardDescriptors(); !occupied.ok()) {
    std::fprintf(stderr, "artfile: %s\n", occupied.message().c_str());
    return 2;
  }
  std::ios::sync_with_stdio(false);
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  const char* shared = std::getenv(arpk::kSharedStoreVariable);
  const arpk::ProgressSettings progress =
      arpk::ProgressFromEnvironment(isatty(STDERR_FILENO) == 1, std::getenv("ARTFILE_PROGRESS"));
  arpk::DescriptorOutput standard_output(STDOUT_FILENO);
  std::ostream out(&standard_output);
  // RunArtfile flushes standard output itself and fails when it cannot.
  const int code =
      arpk::RunArtfile(argc, argv, ec ? std::string(".") : here.string(), std::cin, out, std::cerr,
                       shared ? std::optional<std::string>(shared) : std::nullopt, progress);
  // A failed Finish keeps its cause, which WriteFailed reports.
  if (!standard_output.Finish().ok() && code == 0) return arpk::WriteFailed(std::cerr, out);
  return code;
}
