// The Eisel-Lemire step: w × 10^q rounded to the nearest float of a width
// from one or two 64 × 64-bit products with a 128-bit power of five, or the
// admission that the truncated power cannot decide the rounding.
#pragma once

#include <core/num/imp/dec2flt/float.hpp>
#include <core/num/imp/dec2flt/table.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::dec2flt::lemire {

// The explicit significand bits and the biased exponent (0 for zero and
// subnormals, the all-ones exponent for infinity). A biased exponent of -1
// means undecided.
struct BiasedFloat {
    u64 mantissa;
    i32 biased_exp;
    bool operator==(const BiasedFloat&) const = default;
};

inline constexpr i32 UNDECIDED = -1;

// The 128-bit product of w with the 128-bit power of five of q, keeping
// the bits the width needs: the second product only when the first leaves
// every bit below the rounding position set.
KELM_INLINE void compute_product_approx(i64 q, u64 w, u32 precision, u64& hi, u64& lo) {
    const u64 mask = precision < 64 ? (~u64{0} >> precision) : ~u64{0};
    const u64* pow5 = table::POWER_OF_FIVE_128[q - table::SMALLEST_POWER_OF_FIVE];
    u128 first = static_cast<u128>(w) * pow5[0];
    hi = static_cast<u64>(first >> 64);
    lo = static_cast<u64>(first);
    if ((hi & mask) == mask) {
        u128 second = static_cast<u128>(w) * pow5[1];
        u64 add = static_cast<u64>(second >> 64);
        u64 sum = lo + add;
        if (sum < lo) hi++;
        lo = sum;
    }
}

template <class F>
KELM_INLINE BiasedFloat compute_float(i64 q, u64 w) {
    using I = float_::Info<F>;
    constexpr BiasedFloat ZERO{0, 0};
    constexpr BiasedFloat INF{0, I::INF_POWER};
    if (w == 0 || q < I::SMALLEST_POW10) return ZERO;
    if (q > I::LARGEST_POW10) return INF;
    const i32 lz = __builtin_clzll(w);
    w <<= lz;
    // B + 3 bits: the significand, the hidden bit, one bit for the
    // product's leading zero and one rounding bit.
    constexpr u32 PRECISION = I::B + 3;
    u64 hi, lo;
    compute_product_approx(q, w, PRECISION, hi, lo);
    // All ones below might still carry: only exact powers (0 ≤ q ≤ 55) and
    // the rounded-up ones (q ≥ -27) rule that out.
    if (lo == ~u64{0} && (q < -27 || q > 55)) return BiasedFloat{0, UNDECIDED};
    const i32 upper = static_cast<i32>(hi >> 63);
    const u32 shift = static_cast<u32>(upper) + 64 - PRECISION;
    u64 mantissa = hi >> shift;
    // floor(log2(10^q)) + 63 from (q × 217706) >> 16; an arithmetic shift.
    i32 power2 = ((static_cast<i32>(q) * 217706) >> 16) + 63 + upper - lz - I::MIN_EXP;
    if (power2 <= 0) {
        if (-power2 + 1 >= 64) return ZERO;
        // An apparent tie here is left undecided: the even-rounding rule
        // below covers only the normal range, and a subnormal result can
        // lie exactly halfway at exponents outside it (half precision).
        const u32 t = static_cast<u32>(-power2 + 1);
        if (lo <= 1 && ((mantissa >> t) & 1) != 0 && (mantissa & ((u64{1} << t) - 1)) == 0 &&
            (mantissa << shift) == hi)
            return BiasedFloat{0, UNDECIDED};
        mantissa >>= t;
        mantissa += mantissa & 1;
        mantissa >>= 1;
        // Rounding up may reach the smallest normal.
        if (mantissa >= (u64{1} << I::B)) return BiasedFloat{mantissa & ~(u64{1} << I::B), 1};
        return BiasedFloat{mantissa, 0};
    }
    // An exact tie (nothing below the rounding bit) goes to even.
    if (lo <= 1 && q >= I::MIN_RTE && q <= I::MAX_RTE && (mantissa & 3) == 1 && (mantissa << shift) == hi)
        mantissa &= ~u64{1};
    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (u64{2} << I::B)) {
        mantissa = u64{1} << I::B;
        power2++;
    }
    mantissa &= ~(u64{1} << I::B);
    if (power2 >= I::INF_POWER) return INF;
    return BiasedFloat{mantissa, power2};
}

}  // namespace core::num::imp::dec2flt::lemire
