// References to open handles in position blocks; see handle_table.h.
#include "recordstore/handle_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace arpk {
namespace {

// Layout of the reference at the start of a position block.
constexpr uint8_t kMagic[4] = {'R', 'S', 'T', '1'};
// Slot and generation take 4 bytes each, so the reference fills bytes 0 to 11 of the block.
constexpr size_t kSlotOffset = 4;
constexpr size_t kGenerationOffset = 8;

// Both branches take the low byte first, as WriteWord32 puts it; memcpy is used because the block
// need not be aligned.
uint32_t ReadWord32(std::span<const uint8_t> b, size_t at) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  }
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void WriteWord32(std::span<uint8_t> b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Checks only the length and the magic: whether the slot exists and its generation still matches
// is for the caller to test. On false the outputs are untouched.
bool ReadHandleReference(std::span<const uint8_t> block, uint32_t& slot, uint32_t& generation) {
  if (block.size() < kPositionBlockLength || std::memcmp(block.data(), kMagic, 4) != 0)
    return false;
  slot = ReadWord32(block, kSlotOffset);
  generation = ReadWord32(block, kGenerationOffset);
  return true;
}

void WriteHandleReference(std::span<uint8_t> block, uint32_t slot, uint32_t generation) {
  // Clearing first leaves bytes 12 to 127 zero; the block's length is not checked here.
  ClearHandleReference(block);
  std::memcpy(block.data(), kMagic, 4);
  WriteWord32(block, kSlotOffset, slot);
  WriteWord32(block, kGenerationOffset, generation);
}

void ClearHandleReference(std::span<uint8_t> block) {
  std::fill(block.begin(), block.begin() + kPositionBlockLength, 0);
}

}  // namespace arpk
