// A fresh folder under the system's temporary directory for one test,
// removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace arpk::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace arpk::testing
