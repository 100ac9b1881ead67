// The record manager interrupt as the store answers it: DS:DX addresses the
// caller's parameter block (record_manager/block_layout.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/dos/interrupts.h"
#include "record_manager/block_layout.h"
#include "record_manager/store_status.h"

namespace arpk {

class RecordRequests;

// Serves one interrupt. Buffers that do not resolve are errors, never
// accessed: a position block, 3; a data buffer shorter than the data
// length, 22; no key buffer, 21 (11 for Open and Create). A wrong
// interface identifier answers 1. With no parameter block or no status word
// to answer in, no request is made.
void ServeRecordManagerInterrupt(RecordRequests& store, FarMemory& memory, Registers& regs);

// A server that may refuse a request: it answers nothing when the request
// was not taken and nothing of it was done (the data length is as it was);
// it may be sent again later.
using RefusableRequests = std::function<std::optional<StoreStatus>(
    uint16_t operation, std::span<uint8_t> position_block, std::span<uint8_t> data,
    uint16_t& data_length, std::span<uint8_t> key, int8_t key_number)>;

// As above, through `serve`. False when it refused the request: then
// nothing in the caller's memory has changed.
bool ServeRecordManagerInterrupt(const RefusableRequests& serve, FarMemory& memory,
                                 Registers& regs);

// What the handler resolved for the last block it served. A caller that
// sends the same block bytes (but operation and key number) from the same
// address while no buffer has been mapped or unmapped, as a walk does for
// every record, finds every address where it was: the handler then takes
// the buffers as they were resolved instead of resolving them again.
struct ResolvedBlock {
  bool valid = false;
  uint64_t generation = 0;  // FarMemory::generation() when resolved
  FarPointer at;
  std::array<uint64_t, 4> words{};  // the block, operation and key number masked out
  std::span<uint8_t> block, status_word, data, position, key;
};

// As above, with `resolved` kept by the handler from one request to the
// next.
void ServeRecordManagerInterrupt(RecordRequests& store, FarMemory& memory, Registers& regs,
                                 ResolvedBlock& resolved);

// Answers the request at DS:DX with `status` without running it (a request
// the multi-user entry cannot take, such as one naming a process it never
// handed out).
void AnswerRecordManagerInterrupt(FarMemory& memory, Registers& regs, StoreStatus status);

// Installs `store` as the handler of interrupt 7Bh, its entry at offset
// 0033h of `entry_segment`, keeping what it resolved from one request to
// the next. The store must outlive the requests made through `interrupts`.
void InstallRecordManager(RecordRequests& store, Interrupts& interrupts, uint16_t entry_segment);

}  // namespace arpk
