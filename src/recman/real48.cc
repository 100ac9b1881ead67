// The 6-byte real and the IEEE double, converted bit for bit. A 6-byte real
// has an exponent byte biased by 129 (0 means the value 0) and a 40-bit word
// of 39 fraction bits and the sign; every such value is a normal double, so
// RealToDouble is exact, and DoubleToReal only rounds the fraction from 52
// to 39 bits. Number slots hold the real in bytes 0 to 5 (working form) or
// a little-endian double in all 8 (stored form).
#include "recman/real48.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/program_end.h"
#include "recman/field_codec.h"

namespace arpk {

namespace {

constexpr int kDoubleBias = 1023;
constexpr int kDroppedBits = 52 - 39;
constexpr uint64_t kDoubleMantissaMask = (uint64_t{1} << 52) - 1;
constexpr int kDoubleExponentAll = 0x7FF;

// Little-endian integers of N bytes; on a little-endian host one move.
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

template <int N>
void StoreLittleEndian(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, N);
  } else {
    for (int i = 0; i < N; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
  }
}

// The nearest 6-byte real into `real`; false when the value is out of range.
inline bool ToReal(double value, std::array<uint8_t, 6>& real) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  int double_exponent = static_cast<int>((bits >> 52) & kDoubleExponentAll);
  if (double_exponent == kDoubleExponentAll) return false;  // infinity, NaN
  int exponent = double_exponent - kDoubleBias + kRealBias;
  if (exponent < 1) {  // below 2^-128, zeros and subnormals included
    real = {};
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
  real[0] = static_cast<uint8_t>(exponent);
  StoreLittleEndian<5>(&real[1], fraction | ((bits >> 63) ? kRealSign : 0));
  return true;
}

[[noreturn, gnu::noinline]] void ReportOverflow(double value) {
  char cause[96];
  std::snprintf(cause, sizeof cause, "stored number %.17g does not fit the 6-byte real form",
                value);
  RuntimeError(kRtFloatOverflow, cause);
}

}  // namespace

double RealToDouble(std::span<const uint8_t, 6> real) {
  if (real[0] == 0) return 0.0;
  uint64_t word = RealWord(real);
  uint64_t exponent = static_cast<uint64_t>(real[0] - kRealBias + kDoubleBias);
  uint64_t bits =
      ((word & kRealSign) << 24) | (exponent << 52) | ((word & kFractionMask) << kDroppedBits);
  return std::bit_cast<double>(bits);
}

std::optional<std::array<uint8_t, 6>> DoubleToReal(double value) {
  std::array<uint8_t, 6> real;
  if (!ToReal(value, real)) return std::nullopt;
  return real;
}

void EncodeNumber(std::span<uint8_t, 8> slot) {
  double value = RealToDouble(slot.first<6>());
  StoreLittleEndian<8>(slot.data(), std::bit_cast<uint64_t>(value));
}

void DecodeNumber(std::span<uint8_t, 8> slot) {
  double value = std::bit_cast<double>(LoadLittleEndian<8>(slot.data()));
  std::array<uint8_t, 6> real;
  if (!ToReal(value, real)) ReportOverflow(value);
  std::copy(real.begin(), real.end(), slot.begin());
}

void WholeToReal(int64_t n, std::span<uint8_t, 6> real) {
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (magnitude == 0) {
    std::fill(real.begin(), real.end(), 0);
    return;
  }
  // The exponent is the bit width; the fraction, the bits below the top one.
  int width = std::bit_width(magnitude);
  uint64_t word = ((magnitude << (40 - width)) & kFractionMask) | (n < 0 ? kRealSign : 0);
  real[0] = static_cast<uint8_t>(kRealBias - 1 + width);
  for (int i = 1; i <= 5; ++i, word >>= 8) real[i] = static_cast<uint8_t>(word);
}

}  // namespace arpk
