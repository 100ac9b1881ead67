// Single-record locks that every handle of every process sees: an
// open-file-description byte-range lock (F_OFD_SETLK) on the record file,
// one byte per key, far beyond the bytes SQLite locks near 1 GiB. Each
// handle takes its locks on a descriptor of its own, so two handles
// conflict even within one process, and the kernel drops a handle's locks
// when its descriptor closes or its process ends.
//
// Closing any descriptor of a file drops every POSIX lock the process holds
// on that file, and SQLite holds such locks on the database file while a
// connection is open. So LockDescriptors never closes a handle's descriptor
// while another handle of the store has the same file open: it parks the
// descriptor, lends it to the next handle on that file, and closes it with
// the last one.
//
// Every call on these descriptors goes through a FileSystem, so a test can
// fail any open, lock or close of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/host/file_system.h"
#include "record_manager/store_status.h"

namespace arpk {

// How long the store waits for SQLite's locks while another handle
// commits (a write for the file, a reader for its lock bytes) before it
// answers kStatusFileLocked. Commits take milliseconds; a held transaction
// of another handle is not waited out.
constexpr int kBusyWaitMilliseconds = 2000;
constexpr int kBusyStepMilliseconds = 5;
// One step of that wait, `waited` ms into it: false when the wait is over
// (its time is up, or a signal is pending, so that the program ends within
// a moment of it), else a pause of kBusyStepMilliseconds and true.
bool PauseWhileBusy(int waited);

// The lock byte of a key. Keys whose fractions differ only in their last
// bit (never two whole numbers below 2^52) share a byte: a lock on one then
// also refuses the other, and no lock is ever missed. 0 and -0 are one key.
off_t LockOffset(double key);

struct LockDescriptor {
  FileSystem* files = nullptr;  // the file calls it was opened with
  int fd = -1;
  bool can_lock = false;  // opened for writing, as an exclusive lock needs
  dev_t device = 0;
  ino_t inode = 0;
};

class LockDescriptors {
 public:
  explicit LockDescriptors(FileSystem& files) : files_(files) {}
  ~LockDescriptors();
  LockDescriptors(const LockDescriptors&) = delete;
  LockDescriptors& operator=(const LockDescriptors&) = delete;

  // A descriptor on the file at `path`, opened for writing when possible.
  // With `need_lock` a descriptor that cannot take locks is an error; the
  // status of the failed open (12, 46, ...).
  StoreStatus Acquire(const std::string& path, bool need_lock, LockDescriptor& out);
  // Releases every lock taken on `descriptor` and gives it back.
  void Release(const LockDescriptor& descriptor);
  // A handle of this store has the file open.
  bool InUse(dev_t device, ino_t inode) { return Find(device, inode) != nullptr; }

 private:
  struct OpenFile {
    dev_t device;
    ino_t inode;
    int users = 0;
    std::vector<LockDescriptor> parked;
  };
  OpenFile* Find(dev_t device, ino_t inode);

  FileSystem& files_;
  std::vector<OpenFile> open_files_;
};

// SQLite's lock bytes of a database file (from 1 GiB, 512 of them), taken
// as open-file-description locks, which conflict with SQLite's own locks
// also within this process. Every connection that has a file in
// write-ahead-log mode open holds a shared lock on them.
// An exclusive lock on them, without waiting: true when no connection has
// the file open (false also when the descriptor cannot take it).
bool TakeSqliteBytesExclusive(const LockDescriptor& descriptor);
// A shared lock on them, as an open connection holds: a writer that
// closes then leaves its log whole rather than fold it into the file.
// Waits as long as a write waits (kBusyWaitMilliseconds).
StoreStatus HoldSqliteBytesShared(const LockDescriptor& descriptor);
void DropSqliteBytes(const LockDescriptor& descriptor);

// One handle's locks. A handle holds at most one record lock; an operation
// on a record claims the record's byte for its duration, so that no other
// handle can lock the record while it is read for a lock or written.
class RecordLocks {
 public:
  explicit RecordLocks(const LockDescriptor& descriptor) : descriptor_(descriptor) {}
  ~RecordLocks() { Unlock(); }
  RecordLocks(const RecordLocks&) = delete;
  RecordLocks& operator=(const RecordLocks&) = delete;

  // Claims `key`'s byte: kStatusRecordLocked when another handle holds it,
  // kStatusAccessDenied when this handle's descriptor cannot take locks.
  StoreStatus Claim(double key);
  // The claim becomes the handle's record lock; a lock held before on
  // another byte is released.
  void KeepClaimAsLock();
  // Gives the claim up; the record lock stays.
  void EndClaim();
  // Releases the record lock, if one is held.
  void Unlock();

 private:
  SysResult Take(off_t offset);  // fails with EAGAIN or EACCES when another handle holds it
  void Drop(off_t offset);

  LockDescriptor descriptor_;
  bool held_ = false;
  off_t held_offset_ = 0;
  bool claimed_ = false;  // claim_offset_ taken by Claim, not the held byte
  off_t claim_offset_ = 0;
};

}  // namespace arpk
