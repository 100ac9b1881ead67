// A store as the handler of the record manager interrupt; see
// parameter_block.h and record_store.h.
#include <bit>
#include <cstring>
#include <span>

#include "recordstore/handle_table.h"
#include "recordstore/parameter_block.h"
#include "recordstore/record_store.h"
#include "recordstore/store_status.h"

namespace arpk {
namespace {

// The segment the store's entry point seems to lie in; only its offset is
// looked at by callers.
constexpr uint16_t kRecordManagerSegment = 0x0C00;

// Little-endian words; on a little-endian host one move each.
uint16_t Word(std::span<const uint8_t> b, size_t at) {
  // The copy goes through memcpy because the words sit at whatever offset the caller's block has,
  // which need not be aligned for a uint16_t.
  uint16_t v;
  std::memcpy(&v, &b[at], 2);
  // On a big-endian host the bytes 34 12 load as 0x3412 and are swapped to 0x1234; the cast drops
  // the bits that the shift pushed above 16.
  if constexpr (std::endian::native != std::endian::little)
    v = static_cast<uint16_t>(v << 8 | v >> 8);
  return v;
}

void PutWord(std::span<uint8_t> b, size_t at, uint16_t v) {
  if constexpr (std::endian::native != std::endian::little)
    v = static_cast<uint16_t>(v << 8 | v >> 8);
  std::memcpy(&b[at], &v, 2);
}

// Offset word first, segment word second, the order in which x86 stores a far pointer.
FarPointer Address(std::span<const uint8_t> b, size_t at) {
  return FarPointer{Word(b, at), Word(b, at + 2)};
}

}  // namespace

bool ServeRecordManagerInterrupt(RecordRequests& store, FarMemory& memory, Registers& regs) {
  std::span<uint8_t> block = memory.Resolve(FarPointer{regs.dx, regs.ds}, kParameterBlockLength);
  if (block.empty()) return true;
  // The status word is resolved before any other field is judged, since every later outcome is
  // reported through it. Without it the call ends with nothing written.
  std::span<uint8_t> status_word = memory.Resolve(Address(block, 22), 2);
  if (status_word.empty()) return true;
  if (Word(block, 26) != kParameterBlockInterfaceId) {
    PutWord(status_word, 0, kStatusInvalidOperation);
    return true;
  }

  uint16_t data_length = Word(block, 4);
  std::span<uint8_t> data = memory.ResolveUpTo(Address(block, 0), data_length);
  std::span<uint8_t> position = memory.Resolve(Address(block, 10), kPositionBlockLength);
  // Byte 20 is the unsigned key length, 0 to 255. Byte 21 is signed: 0xFE becomes -2, the
  // read-only mode of Open.
  std::span<uint8_t> key = memory.ResolveUpTo(Address(block, 16), block[20]);
  uint16_t operation = Word(block, 14);
  auto key_number = static_cast<int8_t>(block[21]);

  // The data span and the stated length go in separately because the store tests both; data_length
  // comes back changed by some operations.
  int16_t status = store.Request(operation, position, data, data_length, key, key_number);
  // Neither the length nor the status word is written for a refused request, so the caller of this
  // function still has the answer to give.
  if (status == kRequestRefused) return false;
  PutWord(block, 4, data_length);
  PutWord(status_word, 0, static_cast<uint16_t>(status));
  return true;
}

// Gives a status without running a request. It finds the status word through the block as the
// server above does, and leaves the block's data length alone.
void AnswerRecordManagerInterrupt(FarMemory& memory, Registers& regs, int16_t status) {
  std::span<uint8_t> block = memory.Resolve(FarPointer{regs.dx, regs.ds}, kParameterBlockLength);
  if (block.empty()) return;
  std::span<uint8_t> status_word = memory.Resolve(Address(block, 22), 2);
  if (!status_word.empty()) PutWord(status_word, 0, static_cast<uint16_t>(status));
}

void RecordStore::Install(Interrupts& interrupts) {
  FarMemory& memory = interrupts.memory();
  // The handler keeps `this` and a reference to the memory, so both must stay alive for as long as
  // it can be called.
  interrupts.Install(
      kRecordManagerVector,
      [this, &memory](Registers& regs) { ServeRecordManagerInterrupt(*this, memory, regs); },
      FarPointer{kRecordManagerEntryOffset, kRecordManagerSegment});
}

}  // namespace arpk
