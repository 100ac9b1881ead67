// The store's open handles, and how a caller's 128-byte position block
// names one: a magic, the handle's slot and the slot's generation, checked
// on every call. A block that was never opened, was closed, or names a
// handle closed since (a stale copy) names nothing. The table is generic
// over the handle type so that the local and the shared store keep their
// handles alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "record_manager/block_layout.h"

namespace arpk {

// The slot and generation `block` names; false when it names none.
bool ReadHandleReference(std::span<const uint8_t> block, uint32_t& slot, uint32_t& generation);
// Clears `block` and makes it name `slot` of `generation`.
void WriteHandleReference(std::span<uint8_t> block, uint32_t slot, uint32_t generation);
void ClearHandleReference(std::span<uint8_t> block);

template <typename File>
class HandleTableOf {
 public:
  // The open handle `block` names, or null.
  File* Find(std::span<const uint8_t> block) const {
    const Slot* s = Named(block);
    return s ? s->file.get() : nullptr;
  }
  // Adds `file` and makes `block` (kPositionBlockLength bytes) name it.
  void Add(std::unique_ptr<File> file, std::span<uint8_t> block) {
    auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.file; });
    if (free == slots_.end()) free = slots_.insert(slots_.end(), Slot{});
    free->file = std::move(file);
    ++free->generation;
    WriteHandleReference(block, static_cast<uint32_t>(free - slots_.begin()), free->generation);
  }
  // Whether an open handle meets `test`.
  template <typename Test>
  bool Any(const Test& test) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [&](const Slot& s) { return s.file && test(*s.file); });
  }
  // Takes the handle `block` names out of the table and clears the block.
  std::unique_ptr<File> Remove(std::span<uint8_t> block) {
    const Slot* named = Named(block);
    if (named == nullptr) return nullptr;
    ClearHandleReference(block);
    return std::move(slots_[static_cast<size_t>(named - slots_.data())].file);
  }

 private:
  struct Slot {
    std::unique_ptr<File> file;
    uint32_t generation = 0;
  };
  // The slot `block` names when it holds an open handle, or null.
  const Slot* Named(std::span<const uint8_t> block) const {
    uint32_t slot = 0, generation = 0;
    if (!ReadHandleReference(block, slot, generation) || slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    if (!s.file || s.generation != generation) return nullptr;
    return &s;
  }

  std::vector<Slot> slots_;
};

}  // namespace arpk
