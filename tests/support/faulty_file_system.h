// A FileSystem for tests that passes every call to another one until told
// to fail one: the Nth open, write, close, lock, stat or truncate from now
// answers a chosen errno, once or from then on (a full disk stays full).
// A failed call does nothing, except a failed close, which still closes
// (as the kernel does). It counts the calls of each kind it was asked.
#pragma once

#include <array>
#include <string>

#include "platform/host/file_system.h"

namespace arpk {

class FaultyFileSystem final : public FileSystem {
 public:
  enum class Call { kOpen, kWrite, kClose, kLock, kStat, kTruncate };
  enum class Times { kOnce, kFromThenOn };

  explicit FaultyFileSystem(FileSystem& base) : base_(base) {}

  // The `nth` call of kind `call` from now (1: the next one) fails with
  // `error`; with kFromThenOn every later one of that kind fails too.
  // Replaces what was set for that kind before.
  void Fail(Call call, int nth, int error, Times times = Times::kOnce);
  // No call fails any more.
  void Heal() { faults_ = {}; }
  // How many calls of kind `call` were made, failed or not.
  int calls(Call call) const { return calls_[Index(call)]; }

  SysResult Open(const std::string& path, int flags, mode_t mode) override;
  SysResult Write(int fd, const void* data, size_t size) override;
  SysResult Close(int fd) override;
  SysResult LockRange(int fd, const struct flock& range) override;
  SysResult LockWhole(int fd, int operation) override;
  SysResult Stat(const std::string& path, struct stat& out) override;
  SysResult StatOpen(int fd, struct stat& out) override;
  SysResult Truncate(int fd, off_t length) override;

 private:
  struct Fault {
    int at_call = 0;  // the count of calls at which it strikes; 0: none
    int error = 0;
    bool sticky = false;
  };
  static constexpr size_t Index(Call call) { return static_cast<size_t>(call); }
  // Counts a call of kind `call`; the errno it must fail with, or 0.
  int Strike(Call call);

  FileSystem& base_;
  std::array<Fault, 6> faults_{};
  std::array<int, 6> calls_{};  // by kind
};

}  // namespace arpk
