// Little-endian integers in byte buffers, the byte order of the PC's memory
// and of every field the record manager and its callers exchange: the
// parameter block's words, the position block's handle, the numbers of a
// record. On a little-endian host each is one move.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace arpk {

// The N-byte little-endian integer at `p` (N up to 8).
template <int N>
uint64_t LoadLittleEndian(const uint8_t* p) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, N);
  } else {
    for (int i = N - 1; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}

// Writes the low N bytes of `v` to `p`, lowest first.
template <int N>
void StoreLittleEndian(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, N);
  } else {
    for (int i = 0; i < N; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
  }
}

inline uint16_t LoadWord(const uint8_t* p) { return static_cast<uint16_t>(LoadLittleEndian<2>(p)); }
inline void StoreWord(uint8_t* p, uint16_t v) { StoreLittleEndian<2>(p, v); }

}  // namespace arpk
