// What a conversion to the working form found: every number fitted the
// 6-byte real, or one did not (2^127 or more after rounding, an infinity or
// a NaN), with its value and where it stood. The codec answers it; what to
// do about a number that does not fit is its caller's to decide (the
// access layer ends the program with run-time error 205, artfile refuses
// the record).
//
// It is the codec's typed status, as StoreStatus is the store's: a value
// that must be looked at ([[nodiscard]]) and that shares its channel with
// nothing else. It is not a Status because that would carry a string with
// every record of the walk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arpk {

// Sixteen bytes, so that it comes back in registers: the walk asks for one
// with every record.
class [[nodiscard]] CodecStatus {
 public:
  static CodecStatus Ok() { return CodecStatus(); }
  static CodecStatus TooLarge(double value) {
    CodecStatus s;
    s.too_large_ = true;
    s.value_ = value;
    return s;
  }

  bool ok() const { return !too_large_; }
  // For a number that did not fit: its value, and its offset in what was
  // converted (0 for one slot, the field's offset for a record).
  double value() const { return value_; }
  size_t offset() const { return offset_; }
  CodecStatus At(size_t offset) const {
    CodecStatus s = *this;
    s.offset_ = static_cast<uint32_t>(offset);
    return s;
  }

 private:
  double value_ = 0;
  uint32_t offset_ = 0;
  bool too_large_ = false;
};

}  // namespace arpk
