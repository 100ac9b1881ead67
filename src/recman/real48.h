// The bits of the 6-byte real, and integer paths over them for the
// conversions that run for every field of every record: whole numbers in
// and out without a detour through text or floating point.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace arpk {

constexpr int kRealBias = 129;
constexpr uint64_t kFractionMask = (uint64_t{1} << 39) - 1;
constexpr uint64_t kRealSign = uint64_t{1} << 39;

// The 40-bit word of bytes 1 to 5 (fraction and sign). Read as the first
// four bytes and the last two, the way a copied slot was written, so the
// load never straddles two recent stores.
inline uint64_t RealWord(std::span<const uint8_t, 6> real) {
  uint8_t b[6];
  std::memcpy(b, real.data(), 4);
  std::memcpy(b + 4, real.data() + 4, 2);
  uint32_t low = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  uint64_t high = uint64_t{b[4]} | uint64_t{b[5]} << 8;
  return (low >> 8) | (high << 24);
}

// The real rounded to a whole number (halves away from zero) when that is
// 0 to `limit` (below 2^32); nothing otherwise.
inline std::optional<uint32_t> RealToSmallWhole(std::span<const uint8_t, 6> real, uint32_t limit) {
  if (real[0] == 0) return 0;
  int power = real[0] - kRealBias;  // the value is (2^39 + fraction) * 2^(power - 39)
  if (power < -1) return 0;         // below 0.5, either sign
  uint64_t word = RealWord(real);
  if (power > 31 || (word & kRealSign)) return std::nullopt;
  uint64_t twice = ((uint64_t{1} << 39) | word) >> (38 - power);  // whole part of twice it
  uint64_t n = (twice + 1) >> 1;
  if (n > limit) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// Writes `n`, of magnitude below 2^40, as a 6-byte real; exact.
void WholeToReal(int64_t n, std::span<uint8_t, 6> real);

}  // namespace arpk
