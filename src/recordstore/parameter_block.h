// The record manager interrupt as the store answers it: DS:DX addresses the
// caller's 28-byte parameter block (little-endian words; a far address is
// its offset word, then its segment word):
//    0  data buffer address       14  operation code
//    4  data length, in and out   16  key buffer address
//    6  position block + 38       20  key length byte (FFh: not stated)
//   10  position block address    21  key number byte (signed)
//   22  status word address       26  interface identifier 6176h
// The handler resolves every address through FarMemory, bounds-checked,
// runs the request and writes back the data length and the status word.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/interrupts.h"

namespace arpk {

class RecordRequests;

constexpr size_t kParameterBlockLength = 28;
constexpr uint16_t kParameterBlockInterfaceId = 0x6176;

// Serves one interrupt. Buffers that do not resolve are errors, never
// accessed: a position block, 3; a data buffer shorter than the data
// length, 22; no key buffer, 21 (11 for Open and Create). A wrong
// interface identifier answers 1. With no parameter block or no status word
// to answer in, no request is made. False when `store` refused the request
// (kRequestRefused): then nothing in the caller's memory has changed.
bool ServeRecordManagerInterrupt(RecordRequests& store, FarMemory& memory, Registers& regs);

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
bool ServeRecordManagerInterrupt(RecordRequests& store, FarMemory& memory, Registers& regs,
                                 ResolvedBlock& resolved);

// Answers the request at DS:DX with `status` without running it (a request
// the multi-user entry cannot take, such as one naming a process it never
// handed out).
void AnswerRecordManagerInterrupt(FarMemory& memory, Registers& regs, int16_t status);

}  // namespace arpk
