// The 128-bit powers of five of the Eisel-Lemire step.
#pragma once

#include <core/primitive.hpp>

namespace core::num::imp::dec2flt::table {

inline constexpr i64 SMALLEST_POWER_OF_FIVE = -342;
inline constexpr i64 LARGEST_POWER_OF_FIVE = 308;

// Entry q + 342: the 128 most significant bits of 5^q (top bit set) as
// {high 64 bits, low 64 bits}; exact for 0 <= q <= 55, rounded up for
// -27 <= q <= -1, truncated otherwise.
extern const u64 POWER_OF_FIVE_128[LARGEST_POWER_OF_FIVE - SMALLEST_POWER_OF_FIVE + 1][2];

}  // namespace core::num::imp::dec2flt::table
