// Waiting for the server's socket the way every exchange of the shared
// store waits: in polls of at most a tenth of a second, so that a pending
// signal (SIGINT, SIGHUP, SIGTERM) or the end of the allowed time is
// noticed at once, never after minutes in one blocking poll.
#pragma once

#include <chrono>

namespace arpk {

enum class SocketWait { kReady, kTimedOut, kSignalled };

// Waits until `fd` is readable (`read`) or writable (`write`), until
// `deadline`, or until a signal is pending. A failing poll counts as ready:
// the next libpq call finds the fault.
SocketWait WaitForSocket(int fd, bool read, bool write,
                         std::chrono::steady_clock::time_point deadline);

}  // namespace arpk
