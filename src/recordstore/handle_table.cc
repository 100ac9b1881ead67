// Open handles and their references in position blocks; see handle_table.h.
#include "recordstore/handle_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace arpk {
namespace {

// Layout of the reference at the start of a position block.
constexpr uint8_t kMagic[4] = {'R', 'S', 'T', '1'};
constexpr size_t kSlotOffset = 4;
constexpr size_t kGenerationOffset = 8;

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

const HandleTable::Slot* HandleTable::Named(std::span<const uint8_t> block) const {
  if (block.size() < kPositionBlockLength || std::memcmp(block.data(), kMagic, 4) != 0)
    return nullptr;
  uint32_t slot = ReadWord32(block, kSlotOffset);
  if (slot >= slots_.size()) return nullptr;
  const Slot& s = slots_[slot];
  if (!s.file || s.generation != ReadWord32(block, kGenerationOffset)) return nullptr;
  return &s;
}

RecordFile* HandleTable::Find(std::span<const uint8_t> block) const {
  const Slot* s = Named(block);
  return s ? s->file.get() : nullptr;
}

void HandleTable::Add(std::unique_ptr<RecordFile> file, std::span<uint8_t> block) {
  auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.file; });
  if (free == slots_.end()) free = slots_.insert(slots_.end(), Slot{});
  free->file = std::move(file);
  ++free->generation;
  std::fill(block.begin(), block.begin() + kPositionBlockLength, 0);
  std::memcpy(block.data(), kMagic, 4);
  WriteWord32(block, kSlotOffset, static_cast<uint32_t>(free - slots_.begin()));
  WriteWord32(block, kGenerationOffset, free->generation);
}

std::unique_ptr<RecordFile> HandleTable::Remove(std::span<uint8_t> block) {
  const Slot* named = Named(block);
  if (named == nullptr) return nullptr;
  std::fill(block.begin(), block.begin() + kPositionBlockLength, 0);
  return std::move(slots_[static_cast<size_t>(named - slots_.data())].file);
}

}  // namespace arpk
