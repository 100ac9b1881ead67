// artfile: the article-file tool. Runs the command line against the
// current directory and the process's standard streams.
#include <filesystem>
#include <iostream>

#include "tools/artfile/command_line.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  return arpk::RunArtfile(argc, argv, ec ? std::string(".") : here.string(), std::cin, std::cout,
                          std::cerr);
}
