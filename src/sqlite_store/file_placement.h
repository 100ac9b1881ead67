// Putting a newly made file in place whole: the file is built under a
// temporary name of its own in the folder it belongs to and then given its
// real name in one step that never replaces anything, so that every other
// process sees either no file or the complete one. Two processes making
// the same file race only at that step, and the loser learns it there.
#pragma once

#include <sys/types.h>

#include <string>

#include "record_manager/store_status.h"

namespace arpk {

// A file of this process under a fresh temporary name beside `path`
// (".NAME.new-PID-N" in the same folder, NAME cut to 64 characters), created empty with mode 0666
// less the umask. The temporary name, and SQLite's "-wal", "-shm" and
// "-journal" files of it, are removed when the object ends, whatever
// happened; once Place has succeeded only the real name is left.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() { Remove(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Makes the empty file; the status of the failed open otherwise (12 no
  // such folder, 46 the folder may not be written, ...). First removes
  // what processes that are gone left of their temporary files for the
  // same name (file_placement.cc says which files count as that).
  StoreStatus Make();
  const std::string& name() const { return name_; }

  // Gives the finished file its real name: kStatusFileExists when
  // something of that name is there already (it is left alone), else the
  // status of the failure. On success the name is on disk durably (the
  // folder has been synchronised) and `device` and `inode` name the file
  // placed. The file must be closed by everything that wrote it.
  StoreStatus Place(dev_t& device, ino_t& inode);

 private:
  void Remove();

  const std::string path_;
  std::string name_;  // empty until made
};

}  // namespace arpk
