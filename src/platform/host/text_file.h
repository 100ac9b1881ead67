// A text file written line by line, as the run-time library's text files
// were: created anew (an existing file is emptied), lines buffered in
// memory and handed to the operating system in large writes, closed at the
// end. Every operation reports its outcome as an IoStatus. A file still
// open when it is destroyed (the program ended in the middle of a walk)
// hands what it holds to the operating system first, so nothing written is
// lost.
//
// One writer at a time: the file is locked (flock) from Create to Close,
// and a Create that finds it locked by another process waits until that
// one has closed it before it empties the file. Two programs writing the
// same file therefore never mix their lines: the later one's file stays.
//
// A path that is not a regular file (a FIFO, a device) is opened without
// waiting for a reader and written as it takes the bytes; a signal that
// ends the program ends any of these waits. The file calls go through a
// FileSystem, so tests can make any of them fail.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/io_status.h"
#include "platform/host/file_system.h"

namespace arpk {

class TextFile {
 public:
  explicit TextFile(FileSystem& files) : files_(files) {}
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Creates the file at host path `path`, emptying an existing one, once no
  // other process holds it; `display_name` names it in error causes. A
  // signal that ends the program (Ctrl+C, a hang-up) ends the wait, and the
  // program.
  IoStatus Create(const std::string& path, const std::string& display_name);
  // Appends `text` and CR LF.
  IoStatus WriteLine(std::string_view text);
  // Hands everything written to the operating system and closes the file.
  IoStatus Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  // Hands the buffer to the operating system. Never throws (the destructor
  // calls it); a failure that a pending signal caused is left to the caller.
  IoStatus Flush();
  // Waits until this process alone holds `fd` locked. A file system without
  // locks is written without. False when a signal ends the wait.
  bool LockAlone(int fd);
  // Waits until `fd_` takes bytes again; false when a signal ends the wait.
  bool WaitWritable();

  static constexpr size_t kBufferSize = 64 * 1024;
  FileSystem& files_;
  int fd_ = -1;
  std::string name_;
  std::string buffer_;
};

}  // namespace arpk
