// Telling the side files a record file can use from those it cannot; see
// side_files.h.
#include "sqlite_store/side_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace arpk {
namespace {

// The database header, read through the caller's open descriptor, gives the page size and journal
// mode against which the side files are held. Plainness is checked first, then the journal, then
// the log, and the first misfit ends the check with a failure. A file too short for the header, or
// without SQLite's magic, returns with nothing noted. The remaining functions go by path alone and
// open nothing, so they need no descriptor.
constexpr size_t kDatabaseHeader = 100;
constexpr uint8_t kDatabaseMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                        'o', 'r', 'm', 'a', 't', ' ', '3', 0};
constexpr size_t kLogHeader = 32;
constexpr size_t kFrameHeader = 24;
constexpr uint32_t kLogMagic = 0x377f0682;  // and 0x377f0683
constexpr size_t kJournalHeader = 28;
constexpr uint8_t kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// The first byte is the most significant: 0x10 0x00 gives 4096. More than four bytes would push
// the first ones out of the result.
uint32_t BigEndian(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

// Up to `size` bytes from the start of `fd`; how many were read.
ssize_t ReadStart(int fd, uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    // A short read continues at `got`, and the descriptor's own offset stays where it was. End of
    // file and an error both end the loop, so callers compare the count with the size they need.
    ssize_t n = pread(fd, buffer + got, size - got, static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// The same from the side file `path`, or -1. Never the database file:
// closing a descriptor of it would drop SQLite's locks on it.
ssize_t ReadStart(const std::string& path, uint8_t* buffer, size_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  ssize_t got = ReadStart(fd, buffer, size);
  close(fd);
  return got;
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  return "not a plain file";
}

}  // namespace

std::string SideFileNotPlain(const std::string& path) {
  for (const char* suffix : kSideFileSuffixes) {
    struct stat st;
    std::string side = path + suffix;
    // lstat looks at a link itself; stat would follow it and could report a plain file. A name
    // that cannot be looked up is passed over.
    if (lstat(side.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return side + " is " + KindOf(st.st_mode) + ", not a file of SQLite's own beside " + path;
  }
  return {};
}

bool LogLeftBehind(const std::string& path) {
  struct stat st;
  return lstat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0;
}

void RemoveSideFiles(const std::string& path) {
  for (const char* suffix : kSideFileSuffixes) unlink((path + suffix).c_str());
}

StoreResult<SideFiles> CheckSideFiles(const std::string& path, int fd) {
  SideFiles found;
  // This comes before any side file is opened, and applies even when the record file turns out to
  // be no database.
  if (std::string not_plain = SideFileNotPlain(path); !not_plain.empty())
    return StoreFailure{kStatusIoError, std::move(not_plain)};
  uint8_t header[kDatabaseHeader];
  if (ReadStart(fd, header, sizeof header) != static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header, kDatabaseMagic, sizeof kDatabaseMagic) != 0)
    return found;
  uint32_t page_size = BigEndian(header + 16, 2);
  // Two bytes reach only 65535, so a page size of 65536 is stored as 1.
  if (page_size == 1) page_size = 65536;
  // Both version bytes must agree. With 1 and 2 neither mode is set, and a log with a valid header
  // is then refused below.
  found.rollback_mode = header[18] == 1 && header[19] == 1;
  const bool log_mode = header[18] == 2 && header[19] == 2;

  struct stat st;
  found.index_present = lstat((path + "-shm").c_str(), &st) == 0;
  found.log_present = lstat((path + "-wal").c_str(), &st) == 0;

  const std::string journal = path + "-journal";
  uint8_t start[kJournalHeader] = {};
  // A missing journal gives -1 and an empty one 0, and both skip the checks.
  ssize_t got = ReadStart(journal, start, sizeof start);
  // SQLite rolls back a journal whose first byte is not zero.
  if (got > 0 && start[0] != 0) {
    if (log_mode) {
      return StoreFailure{kStatusIoError,
                          journal +
                              " is a rollback journal beside a file kept with a write-ahead log: "
                              "it is not that file's"};
    }
    if (got == static_cast<ssize_t>(sizeof start) &&
        std::memcmp(start, kJournalMagic, sizeof kJournalMagic) == 0 &&
        BigEndian(start + 24, 4) != page_size) {
      return StoreFailure{kStatusIoError,
                          journal +
                              " is a rollback journal of pages of another size than those of " +
                              path + ": it is not that file's"};
    }
  }

  const std::string log = path + "-wal";
  uint8_t log_header[kLogHeader];
  // Clearing the lowest bit of the magic lets 0x377f0682 and 0x377f0683 both match.
  got = ReadStart(log, log_header, sizeof log_header);
  // A log without a whole header holds nothing SQLite would read.
  if (got != static_cast<ssize_t>(sizeof log_header) ||
      (BigEndian(log_header, 4) & ~1u) != kLogMagic)
    return found;
  if (!log_mode) {
    return StoreFailure{kStatusIoError,
                        log +
                            " is a write-ahead log beside a file kept with a rollback journal: "
                            "it is not that file's"};
  }
  // The log stores its page size in four bytes, so 65536 stands there in full and matches the
  // widened value.
  if (BigEndian(log_header + 8, 4) != page_size) {
    return StoreFailure{kStatusIoError,
                        log + " is a write-ahead log of pages of another size than those of " +
                            path + ": it is not that file's"};
  }
  // Only the size counts: with 4096-byte pages the log needs 32 + 24 + 4096 = 4152 bytes, one
  // whole frame.
  found.log_has_frames = lstat(log.c_str(), &st) == 0 &&
                         static_cast<size_t>(st.st_size) >= kLogHeader + kFrameHeader + page_size;
  return found;
}

}  // namespace arpk
