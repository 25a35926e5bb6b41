// An unnormalised binary float f × 2^e with a 64-bit significand: the
// working number of the fast digit generators.
#pragma once

#include <core/primitive.hpp>

namespace core::num::imp::diy_float {

struct Fp {
    u64 f;
    i16 e;

    // The 128-bit product rounded half up to its high 64 bits.
    Fp mul(const Fp& other) const {
        u128 p = static_cast<u128>(f) * other.f;
        u64 hi = static_cast<u64>(p >> 64);
        u64 lo = static_cast<u64>(p);
        return Fp{hi + (lo >> 63), static_cast<i16>(e + other.e + 64)};
    }

    // Shifts the top set bit to bit 63. Precondition: f != 0.
    Fp normalize() const {
        int s = __builtin_clzll(f);
        return Fp{f << s, static_cast<i16>(e - s)};
    }

    // The same value at the smaller exponent `e`; panics when that is above
    // the current exponent or when bits would be shifted out.
    Fp normalize_to(i16 e) const;
};

}  // namespace core::num::imp::diy_float
