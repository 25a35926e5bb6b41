// The constants of each float width that decimal-to-binary conversion
// needs, and the arithmetic type its fast path computes in.
#pragma once

#include <core/primitive.hpp>

namespace core::num::imp::dec2flt::float_ {

template <class F>
struct Info;

// What follows from the binary layout: B explicit significand bits and E
// exponent bits. MIN_EXP is the unbiased exponent of zero and the
// subnormals, INF_POWER the all-ones biased exponent; the fast path takes
// mantissas up to 2^(B+1).
template <class BitsT, i32 B_, i32 E>
struct Layout {
    using Bits = BitsT;
    static constexpr i32 B = B_;
    static constexpr i32 MIN_EXP = 1 - (1 << (E - 1));
    static constexpr i32 INF_POWER = (1 << E) - 1;
    static constexpr u64 MAX_MANTISSA_FAST = u64{2} << B;
    static constexpr Bits SIGN = static_cast<Bits>(Bits{1} << (B + E));
    static constexpr Bits QUIET_NAN = static_cast<Bits>((Bits{INF_POWER} << B) | (Bits{1} << (B - 1)));
};

// Per width: the fast path holds for exponents in MIN_EXP_FAST ..=
// MAX_EXP_DISGUISED, 10^MAX_EXP_FAST being the largest exact power of ten;
// the Eisel-Lemire step gives zero below SMALLEST_POW10, infinity above
// LARGEST_POW10, and can meet exact ties only for exponents in MIN_RTE ..=
// MAX_RTE.
template <>
struct Info<f64> : Layout<u64, 52, 11> {
    using Calc = f64;
    static constexpr i64 MIN_EXP_FAST = -22, MAX_EXP_FAST = 22, MAX_EXP_DISGUISED = 37;
    static constexpr i64 SMALLEST_POW10 = -342, LARGEST_POW10 = 308, MIN_RTE = -4, MAX_RTE = 23;
    static constexpr Calc POW10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static Bits to_bits(Calc v) { return __builtin_bit_cast(Bits, v); }
    static f64 from_bits(Bits b) { return __builtin_bit_cast(f64, b); }
};

template <>
struct Info<f32> : Layout<u32, 23, 8> {
    using Calc = f32;
    static constexpr i64 MIN_EXP_FAST = -10, MAX_EXP_FAST = 10, MAX_EXP_DISGUISED = 17;
    static constexpr i64 SMALLEST_POW10 = -65, LARGEST_POW10 = 38, MIN_RTE = -17, MAX_RTE = 10;
    static constexpr Calc POW10[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    static Bits to_bits(Calc v) { return __builtin_bit_cast(Bits, v); }
    static f32 from_bits(Bits b) { return __builtin_bit_cast(f32, b); }
};

// Rounds a non-negative single-precision value to half precision, ties to
// even (the fast path's only use: its operands are exact, so at most the
// final division rounds twice, which 24 bits against 11 make harmless).
KELM_INLINE u16 f32_to_f16_bits(f32 v) {
    u32 a = __builtin_bit_cast(u32, v) & 0x7fffffff;
    i32 e16 = static_cast<i32>(a >> 23) - 127 + 15;
    if (e16 >= 31) return 0x7c00;
    u32 mant = (a & 0x7fffff) | 0x800000;
    u32 shift = 13;
    u32 r = 0;
    if (e16 >= 1) {
        r = (static_cast<u32>(e16 - 1) << 10) + (mant >> 13);
    } else {
        shift = static_cast<u32>(14 - e16);
        if (shift > 24) return 0;
        r = mant >> shift;
    }
    u32 rem = mant & ((u32{1} << shift) - 1);
    u32 half = u32{1} << (shift - 1);
    if (rem > half || (rem == half && (r & 1) != 0)) r++;
    return static_cast<u16>(r >= 0x7c00 ? 0x7c00 : r);
}

template <>
struct Info<f16> : Layout<u16, 10, 5> {
    using Calc = f32;  // exact for every fast-path operand
    static constexpr i64 MIN_EXP_FAST = -4, MAX_EXP_FAST = 4, MAX_EXP_DISGUISED = 7;
    static constexpr i64 SMALLEST_POW10 = -27, LARGEST_POW10 = 4, MIN_RTE = -22, MAX_RTE = 5;
    static constexpr Calc POW10[5] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f};
    static Bits to_bits(Calc v) { return f32_to_f16_bits(v); }
    static f16 from_bits(Bits b) { return f16{b}; }
};

static_assert(Info<f64>::MIN_EXP == -1023 && Info<f32>::MIN_EXP == -127 && Info<f16>::MIN_EXP == -15);
static_assert(Info<f64>::QUIET_NAN == 0x7ff8000000000000 && Info<f32>::QUIET_NAN == 0x7fc00000 &&
              Info<f16>::QUIET_NAN == 0x7e00);

}  // namespace core::num::imp::dec2flt::float_
