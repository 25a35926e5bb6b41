/*
 * Scales a decimal digit buffer by powers of two until it lies in [1/2, 1), counting the shifts in
 * exp2, then shifts it up so that its integer part is the rounded significand. Inputs far outside
 * the f64 range return zero or infinity before any scaling.
 */
#include <core/num/imp/dec2flt/slow.hpp>

#include <core/num/imp/dec2flt/decimal_seq.hpp>

namespace core::num::imp::dec2flt::slow {

namespace {

constexpr usize MAX_SHIFT = 60;
// Entry n is the largest s with 2^s <= 10^n: for n = 4, 2^13 = 8192 fits and 2^14 does not.
constexpr u8 POWERS[19] = {0, 3, 6, 9, 13, 16, 19, 23, 26, 29, 33, 36, 39, 43, 46, 49, 53, 56, 59};

// A shift that moves the decimal point by n places without overshooting.
usize get_shift(usize n) { return n < sizeof POWERS ? POWERS[n] : MAX_SHIFT; }

}  // namespace

template <class F>
lemire::BiasedFloat parse_long_mantissa(Slice<u8> s) {
    using I = float_::Info<F>;
    using decimal_seq::DecimalSeq;
    constexpr lemire::BiasedFloat ZERO{0, 0};
    constexpr lemire::BiasedFloat INF{0, I::INF_POWER};

    DecimalSeq d = decimal_seq::parse_decimal_seq(s);
    // The buffer reads as 0.d1d2… × 10^decimal_point, so here the value is below 10^-325, under
    // half the smallest f64 subnormal.
    if (d.num_digits == 0 || d.decimal_point < -324) return ZERO;
    if (d.decimal_point >= 310) return INF;

    // Bring the value into [1/2, 1) × 2^exp2, shifting by at most 60 bits
    // a step.
    i32 exp2 = 0;
    while (d.decimal_point > 0) {
        usize shift = get_shift(static_cast<usize>(d.decimal_point));
        d.right_shift(shift);
        if (d.decimal_point < -DecimalSeq::DECIMAL_POINT_RANGE) return ZERO;
        exp2 += static_cast<i32>(shift);
    }
    while (d.decimal_point <= 0) {
        usize shift;
        if (d.decimal_point == 0) {
            if (d.digits[0] >= 5) break;
            // 0.19 × 4 = 0.76 stays below 1, while 0.4 allows only one doubling.
            shift = d.digits[0] <= 1 ? 2 : 1;
        } else {
            shift = get_shift(static_cast<usize>(-d.decimal_point));
        }
        d.left_shift(shift);
        if (d.decimal_point > DecimalSeq::DECIMAL_POINT_RANGE) return INF;
        exp2 -= static_cast<i32>(shift);
    }
    // [1, 2) × 2^exp2, then into the subnormal range if need be.
    exp2--;
    while (I::MIN_EXP + 1 > exp2) {
        usize n = static_cast<usize>((I::MIN_EXP + 1) - exp2);
        if (n > MAX_SHIFT) n = MAX_SHIFT;
        d.right_shift(n);
        exp2 += static_cast<i32>(n);
    }
    if (exp2 - I::MIN_EXP >= I::INF_POWER) return INF;

    // From [1/2, 1) this yields B + 1 integer bits, the implicit leading one included.
    d.left_shift(static_cast<usize>(I::B) + 1);
    u64 mantissa = d.round();
    if (mantissa >= (u64{1} << (I::B + 1))) {
        // Rounding carried into a new bit.
        d.right_shift(1);
        exp2++;
        mantissa = d.round();
        if (exp2 - I::MIN_EXP >= I::INF_POWER) return INF;
    }
    i32 power2 = exp2 - I::MIN_EXP;
    // A missing leading bit means a subnormal, whose exponent field is 0; one that rounds up to
    // 2^B keeps field 1.
    if (mantissa < (u64{1} << I::B)) power2--;
    mantissa &= (u64{1} << I::B) - 1;
    return lemire::BiasedFloat{mantissa, power2};
}

template lemire::BiasedFloat parse_long_mantissa<f64>(Slice<u8> s);
template lemire::BiasedFloat parse_long_mantissa<f32>(Slice<u8> s);
template lemire::BiasedFloat parse_long_mantissa<f16>(Slice<u8> s);

}  // namespace core::num::imp::dec2flt::slow
