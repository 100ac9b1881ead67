// The 6-byte real and the IEEE double, converted bit for bit; the bodies
// are inline in real48.h. A 6-byte real has an exponent byte biased by 129
// (0 means the value 0) and a 40-bit word of 39 fraction bits and the sign;
// every such value is a normal double, so RealToDouble is exact, and
// DoubleToReal only rounds the fraction from 52 to 39 bits. Number slots
// hold the real in bytes 0 to 5 (working form) or a little-endian double in
// all 8 (stored form).
#include "field_codec/real48.h"

#include "field_codec/field_codec.h"

namespace arpk {

double RealToDouble(std::span<const uint8_t, 6> real) { return real48::ToDouble(real.data()); }

std::optional<std::array<uint8_t, 6>> DoubleToReal(double value) {
  std::array<uint8_t, 6> real;
  if (!real48::FromDouble(value, real.data())) return std::nullopt;
  return real;
}

void EncodeNumber(std::span<uint8_t, 8> slot) { real48::EncodeNumberSlot(slot.data()); }

CodecStatus DecodeNumber(std::span<uint8_t, 8> slot) {
  return real48::DecodeNumberSlot(slot.data()) ? CodecStatus::Ok()
                                               : real48::TooLargeIn(slot.data());
}

}  // namespace arpk
