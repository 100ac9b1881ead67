// Waiting for a socket with a deadline and an ear for signals; see
// socket_wait.h.
#include "postgres_store/socket_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/signals.h"

namespace arpk {
namespace {

constexpr std::chrono::milliseconds kLongestPoll{100};

}  // namespace

SocketWait WaitForSocket(int fd, bool read, bool write,
                         std::chrono::steady_clock::time_point deadline) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  for (;;) {
    if (PendingSignal() != 0) return SocketWait::kSignalled;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return SocketWait::kTimedOut;
    // Rounded up, so that a wait of less than a millisecond still waits.
    const auto left = duration_cast<milliseconds>(deadline - now) + milliseconds(1);
    pollfd p{fd, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
    int n = poll(&p, 1, static_cast<int>(std::min(left, kLongestPoll).count()));
    if (n > 0 || (n < 0 && errno != EINTR)) return SocketWait::kReady;
  }
}

}  // namespace arpk
