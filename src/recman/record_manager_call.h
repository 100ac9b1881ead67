// The program's one road to the record manager: the presence test through
// the interrupt vector, the one-time probe for the multi-user variant, the
// 28-byte parameter block with far addresses, the interrupt, the returned
// data length and status, and a hook for what the caller shows after each
// request (the lock diagnostics of arpk01).
#pragma once

#include <cstdint>
#include <span>

#include "recman/far_request.h"
#include "record_manager/store_status.h"

namespace arpk {

// What the program does after each request, whatever its outcome: the lock
// diagnostics that LOCK=YES asks for. The record manager call knows
// nothing of the screen; the program passes this in.
class AfterRequest {
 public:
  virtual ~AfterRequest() = default;
  // `operation` is the request's operation code, 200 added for a lock.
  // False when there is nothing to show after any later request either:
  // the hook is then not called again, and a walk pays nothing for it.
  virtual bool Done(int16_t operation) = 0;
};

// The caller's side of the road to the record manager: the interrupt table
// it raises, what it keeps from one request to the next, and what to do
// after each request (none for a tool that shows nothing).
struct RecordManagerState {
  explicit RecordManagerState(Interrupts& interrupts, AfterRequest* after_request = nullptr)
      : interrupts(interrupts), after_request(after_request) {}
  RecordManagerState(const RecordManagerState&) = delete;

  Interrupts& interrupts;
  AfterRequest* after_request;
  uint16_t ProcessId = 0;
  bool MultiUser = false;
  bool MultiUserProbed = false;
  FarRequest request;  // the block and the mappings, kept between requests
};

// Sends one request and returns its status (20 when no record manager is
// loaded, `data_length` then unchanged).
StoreStatus RecordManagerCall(RecordManagerState& recman, int16_t operation,
                              std::span<uint8_t> position_block, std::span<uint8_t> data,
                              int16_t& data_length, std::span<uint8_t> key, int16_t key_number);

// The entry the access layer uses: `key_length` is taken and dropped (the
// parameter block always carries 255).
StoreStatus RecordManagerCall(RecordManagerState& recman, int16_t operation,
                              std::span<uint8_t> position_block, std::span<uint8_t> data,
                              int16_t& data_length, std::span<uint8_t> key, int16_t key_length,
                              int16_t key_number);

}  // namespace arpk
