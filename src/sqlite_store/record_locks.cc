// Record locks on open-file-description byte ranges; see record_locks.h.
#include "sqlite_store/record_locks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/host/signals.h"
#include "sqlite_store/store_errors.h"

namespace arpk {
namespace {

// Far above SQLite's lock bytes (1 GiB) and below the largest offset once
// a key's 63 magnitude-and-sign bits are added.
constexpr off_t kLockBase = off_t{1} << 48;
// SQLite's pending, reserved and shared lock bytes.
constexpr off_t kSqliteLockStart = 0x40000000;
constexpr off_t kSqliteLockLength = 512;

SysResult SetLock(FileSystem& files, int fd, short type, off_t offset, off_t length) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  return files.LockRange(fd, lock);
}

}  // namespace

off_t LockOffset(double key) {
  if (key == 0) key = 0;  // -0 is 0
  uint64_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  uint64_t magnitude = bits & ~(uint64_t{1} << 63);
  uint64_t sign = bits >> 63;
  return kLockBase + static_cast<off_t>((magnitude & ~uint64_t{1}) | sign);
}

bool TakeSqliteBytesExclusive(const LockDescriptor& descriptor) {
  return descriptor.can_lock &&
         SetLock(*descriptor.files, descriptor.fd, F_WRLCK, kSqliteLockStart, kSqliteLockLength)
             .ok();
}

bool PauseWhileBusy(int waited) {
  if (waited >= kBusyWaitMilliseconds || PendingSignal() != 0) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(kBusyStepMilliseconds));
  return true;
}

StoreStatus HoldSqliteBytesShared(const LockDescriptor& descriptor) {
  // A writer holds them exclusive only while it commits or folds its log
  // at its close: waited for as SQLite waits for it.
  for (int waited = 0;; waited += kBusyStepMilliseconds) {
    SysResult taken = SetLock(*descriptor.files, descriptor.fd, F_RDLCK, kSqliteLockStart + 2,
                              kSqliteLockLength - 2);
    if (taken.ok()) return kStatusOk;
    if (taken.error != EAGAIN && taken.error != EACCES) return StatusFromErrno(taken.error);
    if (!PauseWhileBusy(waited)) return kStatusFileLocked;
  }
}

void DropSqliteBytes(const LockDescriptor& descriptor) {
  // Unlocking a range of a descriptor we hold cannot be refused; closing
  // the descriptor would drop the bytes in any case.
  (void)SetLock(*descriptor.files, descriptor.fd, F_UNLCK, kSqliteLockStart, kSqliteLockLength);
}

LockDescriptors::~LockDescriptors() {
  for (OpenFile& file : open_files_) {
    // Descriptors only locked through, never written: a failed close loses nothing.
    for (const LockDescriptor& d : file.parked) (void)files_.Close(d.fd);
  }
}

LockDescriptors::OpenFile* LockDescriptors::Find(dev_t device, ino_t inode) {
  for (OpenFile& file : open_files_) {
    if (file.device == device && file.inode == inode) return &file;
  }
  return nullptr;
}

StoreStatus LockDescriptors::Acquire(const std::string& path, bool need_lock, LockDescriptor& out) {
  struct stat st;
  if (SysResult s = files_.Stat(path, st); !s.ok()) return StatusFromErrno(s.error);
  if (OpenFile* known = Find(st.st_dev, st.st_ino)) {
    std::vector<LockDescriptor>& parked = known->parked;
    for (auto it = parked.begin(); it != parked.end(); ++it) {
      if (it->can_lock || !need_lock) {
        out = *it;
        parked.erase(it);
        ++known->users;
        return kStatusOk;
      }
    }
  }

  LockDescriptor d;
  d.files = &files_;
  SysResult opened = files_.Open(path, O_RDWR, 0);
  d.can_lock = opened.ok();
  if (opened.error == EACCES && !need_lock) opened = files_.Open(path, O_RDONLY, 0);
  if (!opened.ok()) return StatusFromErrno(opened.error);
  d.fd = static_cast<int>(opened.value);
  d.device = st.st_dev;
  d.inode = st.st_ino;
  // The file may have been replaced since the stat: go by what was opened.
  int fstat_error = files_.StatOpen(d.fd, st).error;
  if (fstat_error == 0) {
    d.device = st.st_dev;
    d.inode = st.st_ino;
  }
  OpenFile* file = Find(d.device, d.inode);
  if (file == nullptr) {
    open_files_.push_back(OpenFile{d.device, d.inode, 0, {}});
    file = &open_files_.back();
  }
  ++file->users;
  if (fstat_error != 0) {
    Release(d);
    return StatusFromErrno(fstat_error);
  }
  out = d;
  return kStatusOk;
}

void LockDescriptors::Release(const LockDescriptor& descriptor) {
  // Unlocking and closing these descriptors cannot lose data (they are
  // never written), and the close drops any lock an unlock left behind.
  (void)SetLock(files_, descriptor.fd, F_UNLCK, 0, 0);
  OpenFile* file = Find(descriptor.device, descriptor.inode);
  if (file != nullptr && --file->users > 0) {
    file->parked.push_back(descriptor);
    return;
  }
  (void)files_.Close(descriptor.fd);
  if (file == nullptr) return;
  for (const LockDescriptor& d : file->parked) (void)files_.Close(d.fd);
  std::erase_if(open_files_, [&](const OpenFile& f) { return &f == file; });
}

SysResult RecordLocks::Take(off_t offset) {
  return SetLock(*descriptor_.files, descriptor_.fd, F_WRLCK, offset, 1);
}

void RecordLocks::Drop(off_t offset) {
  // Unlocking a range of a descriptor we hold cannot be refused.
  (void)SetLock(*descriptor_.files, descriptor_.fd, F_UNLCK, offset, 1);
}

StoreStatus RecordLocks::Claim(double key) {
  EndClaim();
  if (!descriptor_.can_lock) return kStatusAccessDenied;
  off_t offset = LockOffset(key);
  if (held_ && held_offset_ == offset) return kStatusOk;  // our own lock covers it
  if (SysResult taken = Take(offset); !taken.ok()) {
    return taken.error == EAGAIN || taken.error == EACCES ? kStatusRecordLocked
                                                          : StatusFromErrno(taken.error);
  }
  claimed_ = true;
  claim_offset_ = offset;
  return kStatusOk;
}

void RecordLocks::KeepClaimAsLock() {
  if (!claimed_) return;  // the claim was on the held byte
  if (held_) Drop(held_offset_);
  held_ = true;
  held_offset_ = claim_offset_;
  claimed_ = false;
}

void RecordLocks::EndClaim() {
  if (claimed_) Drop(claim_offset_);
  claimed_ = false;
}

void RecordLocks::Unlock() {
  EndClaim();
  if (held_) Drop(held_offset_);
  held_ = false;
}

}  // namespace arpk
