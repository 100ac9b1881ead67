// The files SQLite keeps beside a record file: its write-ahead log
// ("-wal"), the log's shared-memory index ("-shm") and a rollback journal
// ("-journal"). They belong to the file, and SQLite folds a log or a
// journal into the file it finds it beside; one left there by another
// database would overwrite the file's pages. Before an open this looks at
// each one and refuses those that cannot be the file's own: a side file
// that is not a plain file, a rollback journal beside a file kept in
// write-ahead-log mode, a log beside a file in rollback-journal mode, and a
// log or journal whose page size is not the file's. A log of the right
// page size cannot be told from the file's own here; the open checks what
// the file looks like through it (record_file.cc).
#pragma once

#include <array>
#include <string>

#include "record_manager/store_status.h"

namespace arpk {

// A side file's name is the record file's followed by one of these.
inline constexpr std::array<const char*, 3> kSideFileSuffixes = {"-wal", "-shm", "-journal"};

struct SideFiles {
  bool rollback_mode = false;   // the file is kept with a rollback journal
  bool log_present = false;     // "-wal" is there
  bool log_has_frames = false;  // "-wal" holds pages not yet in the file
  bool index_present = false;   // "-shm" is there
};

// Looks at the side files of the record file at `path`, open as `fd`: what is there, or
// kStatusIoError with a reason naming the side file and what is wrong with it. A file that is no
// SQLite database at all passes: the open refuses it.
StoreResult<SideFiles> CheckSideFiles(const std::string& path, int fd);

// What is wrong with a side file of `path` that is not a plain file (a
// symbolic link, a folder), for the message of an open or a create that
// failed on it; empty when each is a plain file or missing.
std::string SideFileNotPlain(const std::string& path);

// Whether the log of `path` is there and holds anything once the last
// connection to the file has closed: folding it into the file failed, and
// the file alone is not the whole of it.
bool LogLeftBehind(const std::string& path);

// Removes the side files of `path` that are there; one that cannot be
// removed (a folder) stays.
void RemoveSideFiles(const std::string& path);

}  // namespace arpk
