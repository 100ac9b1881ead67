// A store as the handler of the record manager interrupt; see
// interrupt_handler.h.
#include "record_manager/interrupt_handler.h"

#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "record_manager/byte_order.h"
#include "record_manager/entry_points.h"
#include "record_manager/record_requests.h"
#include "record_manager/store_status.h"

namespace arpk {
namespace {

uint16_t Word(std::span<const uint8_t> b, size_t at) { return LoadWord(&b[at]); }
void PutWord(std::span<uint8_t> b, size_t at, uint16_t v) { StoreWord(&b[at], v); }

FarPointer Address(std::span<const uint8_t> b, size_t at) {
  return FarPointer{Word(b, at), Word(b, at + 2)};
}

// The block's bytes as four words, the operation and the key number
// masked out: what the resolved buffers depend on.
std::array<uint64_t, 4> BlockWords(std::span<const uint8_t> b) {
  uint8_t bytes[32] = {};
  std::memcpy(bytes, b.data(), kParameterBlockLength);
  bytes[kBlockOperationAt] = bytes[kBlockOperationAt + 1] = bytes[kBlockKeyNumberAt] = 0;
  std::array<uint64_t, 4> words;
  std::memcpy(words.data(), bytes, sizeof bytes);
  return words;
}

// Resolves the buffers of the block at DS:DX into `r`; false when no
// request can be made (no block, no status word to answer in).
bool Resolve(FarMemory& memory, const Registers& regs, ResolvedBlock& r) {
  FarPointer at{regs.dx, regs.ds};
  if (r.valid && r.generation == memory.generation() && r.at == at) {
    if (BlockWords(r.block) == r.words) return true;
  }
  r.valid = false;
  r.block = memory.Resolve(at, kParameterBlockLength);
  if (r.block.empty()) return false;
  r.status_word = memory.Resolve(Address(r.block, kBlockStatusAddressAt), 2);
  if (r.status_word.empty()) return false;
  r.data =
      memory.ResolveUpTo(Address(r.block, kBlockDataAddressAt), Word(r.block, kBlockDataLengthAt));
  r.position = memory.Resolve(Address(r.block, kBlockPositionAt), kPositionBlockLength);
  r.key = memory.ResolveUpTo(Address(r.block, kBlockKeyAt), r.block[kBlockKeyLengthAt]);
  r.at = at;
  r.generation = memory.generation();
  r.words = BlockWords(r.block);
  r.valid = true;
  return true;
}

// Serves the block at DS:DX through `serve`; false when it refused.
template <class Serve>
bool ServeBlock(FarMemory& memory, Registers& regs, ResolvedBlock& resolved, Serve&& serve) {
  if (!Resolve(memory, regs, resolved)) return true;
  std::span<uint8_t> block = resolved.block;
  if (Word(block, kBlockInterfaceIdAt) != kParameterBlockInterfaceId) {
    PutWord(resolved.status_word, 0, kStatusInvalidOperation);
    return true;
  }

  uint16_t data_length = Word(block, kBlockDataLengthAt);
  uint16_t operation = Word(block, kBlockOperationAt);
  auto key_number = static_cast<int8_t>(block[kBlockKeyNumberAt]);

  // A store always answers a status; a server that may refuse answers a
  // status or nothing (refused).
  const std::optional<StoreStatus> status =
      serve(operation, resolved.position, resolved.data, data_length, resolved.key, key_number);
  if (!status) return false;
  PutWord(block, kBlockDataLengthAt, data_length);
  PutWord(resolved.status_word, 0, static_cast<uint16_t>(*status));
  return true;
}

}  // namespace

void ServeRecordManagerInterrupt(RecordRequests& store, FarMemory& memory, Registers& regs,
                                 ResolvedBlock& resolved) {
  // A store always answers: the request is always taken.
  (void)ServeBlock(
      memory, regs, resolved,
      [&store](uint16_t operation, std::span<uint8_t> position_block, std::span<uint8_t> data,
               uint16_t& data_length, std::span<uint8_t> key, int8_t key_number) {
        return store.Request(operation, position_block, data, data_length, key, key_number);
      });
}

void ServeRecordManagerInterrupt(RecordRequests& store, FarMemory& memory, Registers& regs) {
  ResolvedBlock resolved;
  ServeRecordManagerInterrupt(store, memory, regs, resolved);
}

bool ServeRecordManagerInterrupt(const RefusableRequests& serve, FarMemory& memory,
                                 Registers& regs) {
  ResolvedBlock resolved;
  return ServeBlock(memory, regs, resolved, serve);
}

void AnswerRecordManagerInterrupt(FarMemory& memory, Registers& regs, StoreStatus status) {
  std::span<uint8_t> block = memory.Resolve(FarPointer{regs.dx, regs.ds}, kParameterBlockLength);
  if (block.empty()) return;
  std::span<uint8_t> status_word = memory.Resolve(Address(block, kBlockStatusAddressAt), 2);
  if (!status_word.empty()) PutWord(status_word, 0, static_cast<uint16_t>(status));
}

void InstallRecordManager(RecordRequests& store, Interrupts& interrupts, uint16_t entry_segment) {
  FarMemory& memory = interrupts.memory();
  interrupts.Install(
      kRecordManagerVector,
      [&store, &memory, resolved = ResolvedBlock{}](Registers& regs) mutable {
        ServeRecordManagerInterrupt(store, memory, regs, resolved);
      },
      FarPointer{kRecordManagerEntryOffset, entry_segment});
}

}  // namespace arpk
