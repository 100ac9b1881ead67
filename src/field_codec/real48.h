// The bits of the 6-byte real, and the conversions that run for every field
// of every record, inline over raw bytes: the number slots both ways, and
// whole numbers in and out without a detour through text. The functions of
// field_codec.h are these; the access layer's per-record conversion of the
// whole record buffer calls them directly, so that it takes no call per
// field.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "field_codec/codec_status.h"
#include "record_manager/byte_order.h"

namespace arpk {

constexpr int kRealBias = 129;
constexpr uint64_t kFractionMask = (uint64_t{1} << 39) - 1;
constexpr uint64_t kRealSign = uint64_t{1} << 39;

namespace real48 {

constexpr int kDoubleBias = 1023;
constexpr int kDroppedBits = 52 - 39;
constexpr uint64_t kDoubleMantissaMask = (uint64_t{1} << 52) - 1;
constexpr int kDoubleExponentAll = 0x7FF;

using ::arpk::LoadLittleEndian;
using ::arpk::StoreLittleEndian;

// The 40-bit word of bytes 1 to 5 (fraction and sign). Read as the first
// four bytes and the last two, the way a copied slot was written, so the
// load never straddles two recent stores.
inline uint64_t Word(const uint8_t* real) {
  uint64_t low = LoadLittleEndian<4>(real);
  uint64_t high = LoadLittleEndian<2>(real + 4);
  return (low >> 8) | (high << 24);
}

// The value of the 6-byte real at `real`: exact, every such value is a
// normal double.
inline double ToDouble(const uint8_t* real) {
  if (real[0] == 0) return 0.0;
  uint64_t word = Word(real);
  uint64_t exponent = static_cast<uint64_t>(real[0] - kRealBias + kDoubleBias);
  uint64_t bits =
      ((word & kRealSign) << 24) | (exponent << 52) | ((word & kFractionMask) << kDroppedBits);
  return std::bit_cast<double>(bits);
}

// The nearest 6-byte real into `real` (fraction rounded from 52 to 39
// bits, ties away from zero); false, with `real` untouched, when the value
// is out of range.
inline bool FromDouble(double value, uint8_t* real) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  int double_exponent = static_cast<int>((bits >> 52) & kDoubleExponentAll);
  if (double_exponent == kDoubleExponentAll) return false;  // infinity, NaN
  int exponent = double_exponent - kDoubleBias + kRealBias;
  if (exponent < 1) {  // below 2^-128, zeros and subnormals included
    std::memset(real, 0, 6);
    return true;
  }
  // Adding half of the last kept bit to the magnitude rounds ties away from 0.
  uint64_t fraction =
      ((bits & kDoubleMantissaMask) + (uint64_t{1} << (kDroppedBits - 1))) >> kDroppedBits;
  if (fraction > kFractionMask) {  // the carry makes the next power of two
    fraction = 0;
    ++exponent;
  }
  if (exponent > 255) return false;  // 2^127 or more
  // Byte 0 the exponent, bytes 1 to 5 the word: one 6-byte store.
  uint64_t word = fraction | ((bits >> 63) ? kRealSign : 0);
  StoreLittleEndian<6>(real, static_cast<uint64_t>(exponent) | (word << 8));
  return true;
}

// Number slot, 8 bytes: the 6-byte real in bytes 0 to 5 to the IEEE double
// in all 8, and back (bytes 6 and 7 keep the double's). Each reads and
// writes the slot as one 64-bit word and takes no branch for the values of
// ordinary size. Decoding a double that does not fit the 6-byte real
// answers false and leaves the slot as it was (TooLargeIn makes the status).
inline void EncodeNumberSlot(uint8_t* slot) {
  uint64_t v = LoadLittleEndian<8>(slot);
  uint64_t exponent = v & 0xFF;
  uint64_t word = v >> 8;  // the fraction and the sign in bits 0 to 39; above them, bytes 6 and 7
  uint64_t bits = ((word << 24) & (uint64_t{1} << 63)) |
                  ((exponent + kDoubleBias - kRealBias) << 52) |
                  ((word << kDroppedBits) & kDoubleMantissaMask);
  StoreLittleEndian<8>(slot, exponent == 0 ? 0 : bits);
}

inline bool DecodeNumberSlot(uint8_t* slot) {
  uint64_t bits = LoadLittleEndian<8>(slot);
  uint64_t double_exponent = (bits >> 52) & kDoubleExponentAll;
  // A real's exponent of 1 to 254 before rounding: not zero, and no carry
  // can take it past 255. Else FromDouble decides.
  constexpr uint64_t kLowest = kDoubleBias - kRealBias + 1;
  if (double_exponent - kLowest < 254) {
    // Adding half of the last kept bit rounds ties away from zero; a carry
    // out of the fraction leaves it 0 and raises the exponent.
    uint64_t rounded = (bits & kDoubleMantissaMask) + (uint64_t{1} << (kDroppedBits - 1));
    uint64_t exponent = double_exponent - (kLowest - 1) + (rounded >> 52);
    uint64_t word = ((rounded >> kDroppedBits) & kFractionMask) | ((bits >> 63) << 39);
    StoreLittleEndian<8>(slot, exponent | (word << 8) | (bits & (uint64_t{0xFFFF} << 48)));
    return true;
  }
  return FromDouble(std::bit_cast<double>(bits), slot);
}

// The magnitude of the double in a number slot as an integer that orders
// like it (the sign shifted out). A slot whose magnitude is below
// kFirstUndecodable (a double below 2^126, at most 2^126 once rounded)
// always decodes; for the others DecodeNumberSlot decides.
constexpr uint64_t kFirstUndecodable = uint64_t{kDoubleBias - kRealBias + 255} << 53;
inline uint64_t SlotMagnitude(const uint8_t* slot) { return LoadLittleEndian<8>(slot) << 1; }

// The status of a slot that DecodeNumberSlot left as it was.
[[gnu::cold]] inline CodecStatus TooLargeIn(const uint8_t* slot) {
  return CodecStatus::TooLarge(std::bit_cast<double>(LoadLittleEndian<8>(slot)));
}

}  // namespace real48

inline uint64_t RealWord(std::span<const uint8_t, 6> real) { return real48::Word(real.data()); }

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
inline void WholeToReal(int64_t n, std::span<uint8_t, 6> real) {
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (magnitude == 0) {
    std::memset(real.data(), 0, 6);
    return;
  }
  // The exponent is the bit width; the fraction, the bits below the top one.
  int width = std::bit_width(magnitude);
  uint64_t word = ((magnitude << (40 - width)) & kFractionMask) | (n < 0 ? kRealSign : 0);
  uint64_t exponent = static_cast<uint64_t>(kRealBias - 1 + width);
  real48::StoreLittleEndian<6>(real.data(), exponent | (word << 8));
}

}  // namespace arpk
