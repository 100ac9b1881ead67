// A text file written line by line, as the run-time library's text files
// were: created anew (an existing file is replaced), lines buffered in
// memory and handed to the operating system in large writes, closed at the
// end. Every operation reports its outcome as an IoStatus. A file still
// open when it is destroyed (the program ended in the middle of a walk)
// hands what it holds to the operating system first, so nothing written is
// lost.
#pragma once

#include <string>
#include <string_view>

#include "platform/io_status.h"

namespace arpk {

class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Creates the file at host path `path`, replacing an existing one;
  // `display_name` names it in error causes.
  IoStatus Create(const std::string& path, const std::string& display_name);
  // Appends `text` and CR LF.
  IoStatus WriteLine(std::string_view text);
  // Hands everything written to the operating system and closes the file.
  IoStatus Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  IoStatus Flush();

  static constexpr size_t kBufferSize = 64 * 1024;
  int fd_ = -1;
  std::string name_;
  std::string buffer_;
};

}  // namespace arpk
