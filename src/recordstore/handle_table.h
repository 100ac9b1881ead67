// The store's open handles, and how a caller's 128-byte position block
// names one: a magic, the handle's slot and the slot's generation, checked
// on every call. A block that was never opened, was closed, or names a
// handle closed since (a stale copy) names nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recordstore/record_file.h"

namespace arpk {

constexpr size_t kPositionBlockLength = 128;

class HandleTable {
 public:
  // The open handle `block` names, or null.
  RecordFile* Find(std::span<const uint8_t> block) const;
  // Adds `file` and makes `block` (kPositionBlockLength bytes) name it.
  void Add(std::unique_ptr<RecordFile> file, std::span<uint8_t> block);
  // Takes the handle `block` names out of the table and clears the block.
  std::unique_ptr<RecordFile> Remove(std::span<uint8_t> block);

 private:
  struct Slot {
    std::unique_ptr<RecordFile> file;
    uint32_t generation = 0;
  };
  // The slot `block` names when it holds an open handle, or null.
  const Slot* Named(std::span<const uint8_t> block) const;

  std::vector<Slot> slots_;
};

}  // namespace arpk
