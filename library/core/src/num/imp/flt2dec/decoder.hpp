// Splitting a float into its class and, for finite nonzero values, the
// scaled significand with the margins of its rounding interval.
#pragma once

#include <core/primitive.hpp>

namespace core::num::imp::flt2dec::decoder {

// A finite positive value mant × 2^exp. Every decimal strictly between
// (mant − minus) × 2^exp and (mant + plus) × 2^exp reads back as this value;
// the two ends too when `inclusive` is set (the significand is even, so
// round-half-even reading resolves a tie towards it).
struct Decoded {
    u64 mant;
    u64 minus;
    u64 plus;
    i16 exp;
    bool inclusive;
};

// The two classes without digits come first.
enum class FloatClass : u8 { NotANumber, Infinity, Zero, Finite };

struct FullDecoded {
    FloatClass cls;
    Decoded finite;  // meaningful for Finite only
};

// The sign bit and the decoded magnitude.
struct SignedDecoded {
    bool negative;
    FullDecoded full;
};

SignedDecoded decode(f64 v);
SignedDecoded decode(f32 v);
SignedDecoded decode(f16 v);

}  // namespace core::num::imp::flt2dec::decoder
