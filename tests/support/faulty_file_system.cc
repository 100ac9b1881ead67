// Failing chosen file calls for tests; see faulty_file_system.h.
#include "support/faulty_file_system.h"

namespace arpk {

// Stores an absolute count: after three writes, `nth` 2 gives at_call 5, so the fourth write
// passes and the fifth fails. `error` must not be 0, which Strike's callers take as no failure.
void FaultyFileSystem::Fail(Call call, int nth, int error, Times times) {
  faults_[Index(call)] = Fault{calls_[Index(call)] + nth, error, times == Times::kFromThenOn};
}

int FaultyFileSystem::Strike(Call call) {
  // Counted even with no fault set, since Fail measures from this total.
  int count = ++calls_[Index(call)];
  const Fault& f = faults_[Index(call)];
  if (f.at_call == 0) return 0;
  // A one-time fault stays stored but cannot strike again, because the count only grows past
  // at_call.
  return count == f.at_call || (f.sticky && count > f.at_call) ? f.error : 0;
}

SysResult FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  if (int e = Strike(Call::kOpen)) return SysResult::Failed(e);
  return base_.Open(path, flags, mode);
}

SysResult FaultyFileSystem::Write(int fd, const void* data, size_t size) {
  if (int e = Strike(Call::kWrite)) return SysResult::Failed(e);
  return base_.Write(fd, data, size);
}

SysResult FaultyFileSystem::Close(int fd) {
  // The real close runs whatever Strike answers, so an injected failure leaks no descriptor; its
  // errno replaces the real result.
  int e = Strike(Call::kClose);
  SysResult closed = base_.Close(fd);
  return e != 0 ? SysResult::Failed(e) : closed;
}

SysResult FaultyFileSystem::LockRange(int fd, const struct flock& range) {
  // Shares one count with LockWhole: a fault on the second lock strikes whichever of the two comes
  // second.
  if (int e = Strike(Call::kLock)) return SysResult::Failed(e);
  return base_.LockRange(fd, range);
}

SysResult FaultyFileSystem::LockWhole(int fd, int operation) {
  if (int e = Strike(Call::kLock)) return SysResult::Failed(e);
  return base_.LockWhole(fd, operation);
}

SysResult FaultyFileSystem::Stat(const std::string& path, struct stat& out) {
  if (int e = Strike(Call::kStat)) return SysResult::Failed(e);
  return base_.Stat(path, out);
}

SysResult FaultyFileSystem::StatOpen(int fd, struct stat& out) {
  // Counted together with Stat by path, under kStat.
  if (int e = Strike(Call::kStat)) return SysResult::Failed(e);
  return base_.StatOpen(fd, out);
}

SysResult FaultyFileSystem::Truncate(int fd, off_t length) {
  if (int e = Strike(Call::kTruncate)) return SysResult::Failed(e);
  return base_.Truncate(fd, length);
}

}  // namespace arpk
