// Stored numbers that the 6-byte real of the working form cannot hold:
// 2^127 or more after rounding to 40 significant bits, the infinities and
// a NaN. The codec answers them as too large; the access layer ends the
// program for them with run-time error 205.
#pragma once

#include <limits>

namespace arpk::testing {

inline constexpr double kTooLargeForTheWorkingForm[] = {
    0x1p127,
    -0x1p127,
    0x1.fffffffffffp126,  // rounds up to 2^127
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

}  // namespace arpk::testing
