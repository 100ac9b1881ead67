// What answers a record manager request: the local record store and the
// shared store both take the request the interrupt handler decodes from a
// parameter block (interrupt_handler.h), with the same operations, statuses
// and positioning (record_store.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "record_manager/store_status.h"

namespace arpk {

class RecordRequests {
 public:
  virtual ~RecordRequests() = default;
  // One request; see RecordStore::Request.
  virtual StoreStatus Request(uint16_t operation, std::span<uint8_t> position_block,
                              std::span<uint8_t> data, uint16_t& data_length,
                              std::span<uint8_t> key, int8_t key_number) = 0;
  // Why the store's link to its records failed, for the program's report
  // on standard error (the shared store's connection); empty for none.
  virtual std::string FailureReason() const { return {}; }
};

}  // namespace arpk
