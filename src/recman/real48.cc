// The 6-byte real and the IEEE double, converted bit for bit. A 6-byte real
// has an exponent byte biased by 129 (0 means the value 0) and a 40-bit word
// of 39 fraction bits and the sign; every such value is a normal double, so
// RealToDouble is exact, and DoubleToReal only rounds the fraction from 52
// to 39 bits. Number slots hold the real in bytes 0 to 5 (working form) or
// a little-endian double in all 8 (stored form).
#include <algorithm>
#include <bit>
#include <cstdio>

#include "platform/program_end.h"
#include "recman/field_codec.h"

namespace arpk {

namespace {

constexpr int kRealBias = 129;
constexpr int kDoubleBias = 1023;
constexpr int kDroppedBits = 52 - 39;
constexpr uint64_t kFractionMask = (uint64_t{1} << 39) - 1;
constexpr uint64_t kRealSign = uint64_t{1} << 39;
constexpr uint64_t kDoubleMantissaMask = (uint64_t{1} << 52) - 1;
constexpr int kDoubleExponentAll = 0x7FF;

uint64_t LoadLittleEndian(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void StoreLittleEndian(uint8_t* p, int n, uint64_t v) {
  for (int i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

}  // namespace

double RealToDouble(std::span<const uint8_t, 6> real) {
  if (real[0] == 0) return 0.0;
  uint64_t word = LoadLittleEndian(&real[1], 5);
  uint64_t exponent = static_cast<uint64_t>(real[0] - kRealBias + kDoubleBias);
  uint64_t bits = ((word & kRealSign) << 24) | (exponent << 52) |
                  ((word & kFractionMask) << kDroppedBits);
  return std::bit_cast<double>(bits);
}

std::optional<std::array<uint8_t, 6>> DoubleToReal(double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  int double_exponent = static_cast<int>((bits >> 52) & kDoubleExponentAll);
  if (double_exponent == kDoubleExponentAll) return std::nullopt;  // infinity, NaN
  std::array<uint8_t, 6> real{};
  int exponent = double_exponent - kDoubleBias + kRealBias;
  if (exponent < 1) return real;  // below 2^-128, zeros and subnormals included
  // Adding half of the last kept bit to the magnitude rounds ties away from 0.
  uint64_t fraction =
      ((bits & kDoubleMantissaMask) + (uint64_t{1} << (kDroppedBits - 1))) >> kDroppedBits;
  if (fraction > kFractionMask) {  // the carry makes the next power of two
    fraction = 0;
    ++exponent;
  }
  if (exponent > 255) return std::nullopt;  // 2^127 or more
  real[0] = static_cast<uint8_t>(exponent);
  StoreLittleEndian(&real[1], 5, fraction | ((bits >> 63) ? kRealSign : 0));
  return real;
}

void EncodeNumber(std::span<uint8_t, 8> slot) {
  double value = RealToDouble(slot.first<6>());
  StoreLittleEndian(slot.data(), 8, std::bit_cast<uint64_t>(value));
}

void DecodeNumber(std::span<uint8_t, 8> slot) {
  double value = std::bit_cast<double>(LoadLittleEndian(slot.data(), 8));
  std::optional<std::array<uint8_t, 6>> real = DoubleToReal(value);
  if (!real) {
    char cause[96];
    std::snprintf(cause, sizeof cause, "stored number %.17g does not fit the 6-byte real form",
                  value);
    RuntimeError(kRtFloatOverflow, cause);
  }
  std::copy(real->begin(), real->end(), slot.begin());
}

}  // namespace arpk
