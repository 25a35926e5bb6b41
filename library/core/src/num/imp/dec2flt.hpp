// Decimal text to a float of any width (the parsers of float_parse.hpp):
// the sign and the special words, then the exact fast path, the
// Eisel-Lemire step, and the decimal digit buffer when neither decides.
#pragma once

#include <core/num/imp/dec2flt/float.hpp>
#include <core/num/imp/dec2flt/parse.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::dec2flt {

// The value of m × 10^q when both are exact in the width, from one
// multiplication or division (an exponent beyond the exact powers moves
// its excess into the mantissa first); false when that is not possible.
template <class F>
KELM_INLINE bool try_fast_path(const parse::ParsedDecimal& n, typename float_::Info<F>::Bits& bits) {
    using I = float_::Info<F>;
    using C = typename I::Calc;
    if (n.many_digits || n.exponent < I::MIN_EXP_FAST || n.exponent > I::MAX_EXP_DISGUISED ||
        n.mantissa > I::MAX_MANTISSA_FAST)
        return false;
    C value;
    if (n.exponent <= I::MAX_EXP_FAST) {
        value = static_cast<C>(n.mantissa);
        if (n.exponent < 0) value = value / I::POW10[-n.exponent];
        else value = value * I::POW10[n.exponent];
    } else {
        constexpr u64 INT_POW10[16] = {1,         10,         100,         1000,         10000,         100000,
                                       1000000,   10000000,   100000000,   1000000000,   10000000000,   100000000000,
                                       1000000000000, 10000000000000, 100000000000000, 1000000000000000};
        u64 m;
        if (__builtin_mul_overflow(n.mantissa, INT_POW10[n.exponent - I::MAX_EXP_FAST], &m)) return false;
        if (m > I::MAX_MANTISSA_FAST) return false;
        value = static_cast<C>(m) * I::POW10[I::MAX_EXP_FAST];
    }
    bits = I::to_bits(value);
    return true;
}

}  // namespace core::num::imp::dec2flt
