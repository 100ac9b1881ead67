// Waiting one's turn to write an article file: while another writer holds
// it (status 85), a try is made again every little while, for at most
// kWriteTurnWait. Another import holds a file for the whole of its
// transaction, seconds for a large one. A signal ends the wait at once
// (artfile keeps the default actions), before anything has been written.
#pragma once

#include <chrono>
#include <thread>

#include "record_manager/store_status.h"

namespace arpk {

inline constexpr std::chrono::seconds kWriteTurnWait{60};

// Calls `attempt` (which answers a store status) until it answers other
// than 85 or kWriteTurnWait has passed, and answers its last status.
template <typename Attempt>
StoreStatus TakeWriteTurn(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + kWriteTurnWait;
  for (;;) {
    const StoreStatus status = attempt();
    if (status != kStatusFileLocked || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace arpk
