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

namespace detail {
// k stored significand bits, exponent field width w, bias b; the value of
// a normal number is (2^k + m) × 2^(e − b − k).
KELM_INLINE SignedDecoded decode_bits(u64 bits, unsigned k, unsigned w, int bias) {
    bool negative = (bits >> (k + w)) & 1;
    u64 m = bits & ((u64{1} << k) - 1);
    u64 e = (bits >> k) & ((u64{1} << w) - 1);
    Decoded d{};
    if (e == (u64{1} << w) - 1) return {negative, {m == 0 ? FloatClass::Infinity : FloatClass::NotANumber, d}};
    if (e == 0) {
        if (m == 0) return {negative, {FloatClass::Zero, d}};
        // Subnormal: m × 2^(1 − b − k), neighbours one unit away on both sides.
        d = Decoded{m << 1, 1, 1, static_cast<i16>(-bias - static_cast<int>(k)), true};
        return {negative, {FloatClass::Finite, d}};
    }
    u64 sig = m + (u64{1} << k);
    i16 exp = static_cast<i16>(static_cast<int>(e) - bias - static_cast<int>(k) - 1);
    bool even = (sig & 1) == 0;
    if (m == 0) {
        // The smallest significand of a binade: the neighbour below is half
        // as far away as the one above.
        d = Decoded{sig << 2, 1, 2, static_cast<i16>(exp - 1), even};
    } else {
        d = Decoded{sig << 1, 1, 1, exp, even};
    }
    return {negative, {FloatClass::Finite, d}};
}
}  // namespace detail

// Inline, as every float form starts with them.
inline KELM_EXPORTED_INLINE SignedDecoded decode(f64 v) {
    return detail::decode_bits(__builtin_bit_cast(u64, v), 52, 11, 1023);
}
inline KELM_EXPORTED_INLINE SignedDecoded decode(f32 v) {
    return detail::decode_bits(__builtin_bit_cast(u32, v), 23, 8, 127);
}
inline KELM_EXPORTED_INLINE SignedDecoded decode(f16 v) { return detail::decode_bits(v.bits, 10, 5, 15); }

}  // namespace core::num::imp::flt2dec::decoder
