// References to open handles in position blocks; see handle_table.h.
#include "record_manager/handle_table.h"

#include <algorithm>
#include <cstring>

#include "record_manager/byte_order.h"

namespace arpk {
namespace {

// Layout of the reference at the start of a position block.
constexpr uint8_t kMagic[4] = {'R', 'S', 'T', '1'};
constexpr size_t kSlotOffset = 4;
constexpr size_t kGenerationOffset = 8;

}  // namespace

bool ReadHandleReference(std::span<const uint8_t> block, uint32_t& slot, uint32_t& generation) {
  if (block.size() < kPositionBlockLength || std::memcmp(block.data(), kMagic, 4) != 0)
    return false;
  slot = static_cast<uint32_t>(LoadLittleEndian<4>(&block[kSlotOffset]));
  generation = static_cast<uint32_t>(LoadLittleEndian<4>(&block[kGenerationOffset]));
  return true;
}

void WriteHandleReference(std::span<uint8_t> block, uint32_t slot, uint32_t generation) {
  ClearHandleReference(block);
  std::memcpy(block.data(), kMagic, 4);
  StoreLittleEndian<4>(&block[kSlotOffset], slot);
  StoreLittleEndian<4>(&block[kGenerationOffset], generation);
}

void ClearHandleReference(std::span<uint8_t> block) {
  std::fill(block.begin(), block.begin() + kPositionBlockLength, 0);
}

}  // namespace arpk
