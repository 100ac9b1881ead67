// The program's one road to the record manager: the presence test through
// the interrupt vector, the one-time probe for the multi-user variant, the
// 28-byte parameter block with far addresses, the interrupt, the returned
// data length and status, and the lock diagnostics that LOCK=YES asks for.
#pragma once

#include <cstdint>
#include <span>

#include "recman/far_request.h"

namespace arpk {

struct Program;

// What the environment asks of the lock diagnostics. LOCK and the first
// argument do not change during a run, so the first request decides this
// once for the Program and the walk over the records pays nothing for it.
enum class LockDiagnostics : uint8_t {
  kUndecided,
  kOff,          // LOCK is not exactly "YES"
  kShow,         // LOCK=YES
  kShowAndWait,  // LOCK=YES and the first argument is exactly "LOCKWAIT"
};

struct RecordManagerState {
  uint16_t ProcessId = 0;
  bool MultiUser = false;
  bool MultiUserProbed = false;
  LockDiagnostics lock_diagnostics = LockDiagnostics::kUndecided;
  FarRequest request;  // the block and the mappings, kept between requests
};

// Sends one request and returns its status (20 when no record manager is
// loaded, `data_length` then unchanged).
int16_t RecordManagerCall(Program& p, int16_t operation, std::span<uint8_t> position_block,
                          std::span<uint8_t> data, int16_t& data_length, std::span<uint8_t> key,
                          int16_t key_number);

// The entry the access layer uses: `key_length` is taken and dropped (the
// parameter block always carries 255).
int16_t RecordManagerCall(Program& p, int16_t operation, std::span<uint8_t> position_block,
                          std::span<uint8_t> data, int16_t& data_length, std::span<uint8_t> key,
                          int16_t key_length, int16_t key_number);

}  // namespace arpk
