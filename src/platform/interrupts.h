// Software interrupts of a real-mode PC, as the program reaches DOS and the
// resident record manager. Intr raises a vector with the registers of a
// real-mode CPU; a table of handlers answers it. DOS itself (21h) answers
// two services: get interrupt vector (AH 35h: ES:BX) and get version (AH
// 30h: AL major, AH minor); 7Fh with AX 0200h waits briefly. The vector
// table and the DOS version are settings, so tests can make an old DOS or
// an absent record manager.
//
// Far addresses (segment:offset) reach host buffers through FarMemory: a
// caller maps a buffer, passes its far address in registers or in a
// parameter block, and the handler resolves address and length back to
// bytes, bounds-checked.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace arpk {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;

  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
};

struct FarPointer {
  uint16_t offset = 0;
  uint16_t segment = 0;
  bool operator==(const FarPointer&) const = default;
};

// Host buffers seen through far addresses. A buffer is mapped at offset 0 of
// a segment of its own; offsets within it resolve to its bytes.
class FarMemory {
 public:
  // Maps `bytes` and returns its far address. The buffer must outlive the
  // mapping; Unmap gives the segment back. Inline, as Resolve: every record
  // manager request maps and resolves five buffers.
  FarPointer Map(std::span<uint8_t> bytes) {
    ++generation_;
    if (free_count_ == 0) return MapOnNewSegment(bytes);
    uint16_t index = free_[--free_count_];
    segments_[index] = bytes;
    return FarPointer{0, static_cast<uint16_t>(kFirstSegment + index)};
  }
  void Unmap(FarPointer p) {
    size_t index = static_cast<size_t>(p.segment - kFirstSegment);
    if (p.segment < kFirstSegment || index >= segments_.size()) return;
    ++generation_;
    segments_[index] = {};
    if (free_count_ < free_.size()) free_[free_count_++] = static_cast<uint16_t>(index);
  }
  // The `length` bytes at `p`, or an empty span when they do not lie
  // wholly inside one mapped buffer.
  std::span<uint8_t> Resolve(FarPointer p, size_t length) const {
    std::span<uint8_t> seg = Segment(p);
    if (seg.data() == nullptr || p.offset > seg.size() || length > seg.size() - p.offset) return {};
    return seg.subspan(p.offset, length);
  }
  // The bytes from `p` to the end of its buffer, at most `max_length`
  // (a key buffer whose length the request does not state); empty when `p`
  // lies in no mapped buffer.
  std::span<uint8_t> ResolveUpTo(FarPointer p, size_t max_length) const {
    std::span<uint8_t> seg = Segment(p);
    if (seg.data() == nullptr || p.offset >= seg.size()) return {};
    return seg.subspan(p.offset, std::min(max_length, seg.size() - p.offset));
  }
  // Rises on every Map and Unmap: while it stands, every far address
  // resolves as it did, so a handler may keep what it resolved.
  uint64_t generation() const { return generation_; }

 private:
  // The buffer mapped at `p`'s segment; empty when there is none.
  std::span<uint8_t> Segment(FarPointer p) const {
    size_t index = static_cast<size_t>(p.segment - kFirstSegment);
    if (p.segment < kFirstSegment || index >= segments_.size()) return {};
    return segments_[index];
  }

  FarPointer MapOnNewSegment(std::span<uint8_t> bytes);

  static constexpr uint16_t kFirstSegment = 0x1000;
  std::vector<std::span<uint8_t>> segments_;  // index = segment - kFirstSegment
  // The segments given back, in free_[0, free_count_); free_ is as long as
  // segments_, so there is room for all of them.
  std::vector<uint16_t> free_;
  size_t free_count_ = 0;
  uint64_t generation_ = 0;
};

// Maps a buffer for the life of the object.
class ScopedFarMapping {
 public:
  ScopedFarMapping(FarMemory& memory, std::span<uint8_t> bytes)
      : memory_(memory), pointer_(memory.Map(bytes)) {}
  ~ScopedFarMapping() { memory_.Unmap(pointer_); }
  ScopedFarMapping(const ScopedFarMapping&) = delete;
  ScopedFarMapping& operator=(const ScopedFarMapping&) = delete;
  FarPointer pointer() const { return pointer_; }

 private:
  FarMemory& memory_;
  FarPointer pointer_;
};

class Interrupts {
 public:
  using Handler = std::function<void(Registers&)>;

  Interrupts();

  // Raises interrupt `vector`. A vector without a handler leaves the
  // registers as they were.
  void Intr(uint8_t vector, Registers& regs);

  // Installs `handler` for `vector` and points the vector table entry at
  // `entry`, as a resident program did when it loaded.
  void Install(uint8_t vector, Handler handler, FarPointer entry);
  // The vector as DOS answers "get interrupt vector" (AH 35h): while 21h is
  // the platform's own DOS, whose answer is the table entry, the entry
  // itself, with no interrupt raised; once a handler of 21h has been
  // installed in its place, through that handler.
  FarPointer DosGetVector(uint8_t vector) {
    if (own_dos_) return vectors_[vector];
    return DosGetVectorByInterrupt(vector);
  }
  // Sets the vector table entry alone (for tests: a foreign program there).
  void SetVector(uint8_t vector, FarPointer entry) { vectors_[vector] = entry; }
  FarPointer Vector(uint8_t vector) const { return vectors_[vector]; }

  // The version DOS reports (AH 30h). A normal run reports 6.22.
  void SetDosVersion(uint8_t major, uint8_t minor) { dos_major_ = major, dos_minor_ = minor; }
  // How long INT 7Fh AX 0200h waits; tests set zero.
  void SetWaitDuration(std::chrono::microseconds d) { wait_ = d; }
  int waits() const { return waits_; }

  FarMemory& memory() { return memory_; }

 private:
  void Dos(Registers& regs);
  FarPointer DosGetVectorByInterrupt(uint8_t vector);

  std::array<FarPointer, 256> vectors_{};
  std::array<Handler, 256> handlers_{};
  bool own_dos_ = true;  // handlers_[21h] is Dos
  uint8_t dos_major_ = 6, dos_minor_ = 22;
  std::chrono::microseconds wait_{1000};
  int waits_ = 0;
  FarMemory memory_;
};

}  // namespace arpk
