// Fast shortest and exact digits after Loitsch's method: the value and its
// rounding interval are scaled by a cached power of ten so that the integer
// part fits in 32 bits; every digit is then checked against the error of the
// approximation (at most one unit of the scaled significand each way), and
// the generator declines whenever that error could change the answer.
#include <core/num/imp/flt2dec/strategy/grisu.hpp>

#include <core/num/imp/diy_float.hpp>
#include <core/num/imp/flt2dec.hpp>
#include <core/num/imp/flt2dec/strategy/checks.hpp>
#include <core/panicking.hpp>

namespace core::num::imp::flt2dec::strategy::grisu {

using ::core::num::imp::diy_float::Fp;
using ::core::option::None;
using ::core::option::Option;
using checks::fail;

const CachedPow CACHED_POW10[81] = {
#include "cached_pow10.inc"
};

namespace {

constexpr u32 POW10_U32[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The cached power that brings a normalised value with binary exponent e
// into a product exponent between -60 and -32.
struct Cached {
    i16 minusk;
    Fp c;
};
Cached cached_power(i16 e) {
    i32 gamma = -96 - i32{e};
    i32 idx = (gamma + 1087) * 80 / 2126;
    if (idx < 0 || idx > 80) ::core::panicking::panic_bounds_check(static_cast<usize>(idx), 81, KELM_HERE());
    const CachedPow& p = CACHED_POW10[idx];
    return Cached{p.k, Fp{p.f, p.e}};
}

// Digits of n minus one, and 10 to that power. Precondition: n >= 1.
struct Kappa {
    u32 max_kappa;
    u32 ten_kappa;
};
Kappa max_pow10_no_more_than(u32 n) {
    // bits × 1233 / 4096 is floor(bits × log10 2) or one above the digit
    // count minus one; a single comparison settles which.
    u32 bits = 32 - static_cast<u32>(__builtin_clz(n | 1));
    u32 k = (bits * 1233) >> 12;
    k -= static_cast<u32>(k != 0 && n < POW10_U32[k]);
    return Kappa{k, POW10_U32[k]};
}

// remainder / 10^k and remainder mod 10^k for k = 0..9 without a divide
// instruction: for 32-bit n and d, the high 64 bits of n × (floor((2^64 -
// 1) / d) + 1) are exactly n / d (d = 1 needs no division at all).
constexpr u64 POW10_RECIPROCAL[10] = {
    0,
    ~u64{0} / 10 + 1,
    ~u64{0} / 100 + 1,
    ~u64{0} / 1000 + 1,
    ~u64{0} / 10000 + 1,
    ~u64{0} / 100000 + 1,
    ~u64{0} / 1000000 + 1,
    ~u64{0} / 10000000 + 1,
    ~u64{0} / 100000000 + 1,
    ~u64{0} / 1000000000 + 1,
};
KELM_INLINE u32 div_pow10(u32 n, u32 k) {
    if (k == 0) return n;
    return static_cast<u32>((static_cast<u128>(POW10_RECIPROCAL[k]) * n) >> 64);
}

// Fp::normalize_to on the generators' hot path. Whatever the checked form
// would reject goes to it, so its panics stay the only ones.
KELM_INLINE Fp normalize_to(Fp x, i16 target) {
    i32 s = i32{x.e} - target;
    if (s >= 0 && s < 64) {
        u64 shifted = x.f << s;
        if ((shifted >> s) == x.f) return Fp{shifted, target};
    }
    return x.normalize_to(target);
}

void put(SliceMut<u8> buf, usize i, u8 digit) {
    if (i >= buf.len) ::core::panicking::panic_bounds_check(i, buf.len, KELM_HERE());
    buf.ptr[i] = digit;
}

// All quantities are in units of the scaled significand: `w` is plus1
// minus the candidate, `plus1v` plus1 minus the scaled value, `step` one
// unit of the last digit. Moves the last digit down while that brings the
// candidate closer to the value, then accepts only if the result is also
// the closest for both ends of the value's error and lies safely inside the
// interval.
Option<Digits> round_and_weed(SliceMut<u8> buf, usize len, i16 exp, u64 remainder, u64 threshold, u64 plus1v,
                              u64 step, u64 ulp) {
    u64 up = plus1v - ulp;
    u64 down = plus1v + ulp;
    u64 w = remainder;
    u8& last = buf.ptr[len - 1];
    while (w < up && threshold - w >= step && (w + step < up || up - w >= w + step - up)) {
        last--;
        w += step;
    }
    if (w < down && threshold - w >= step && (w + step < down || down - w >= w + step - down)) return None;
    if (2 * ulp <= w && w <= threshold - 4 * ulp) return Digits{{buf.ptr, len}, exp};
    return None;
}

// `remainder` is what lies below the len digits, `step` one unit of the
// last digit and `ulp` the error, all in one implicit scale. Accepts the
// digits, or the digits rounded up, only when both ends of the error give
// the same answer.
Option<Digits> possibly_round(SliceMut<u8> buf, usize len, i16 exp, i16 limit, u64 remainder, u64 step, u64 ulp) {
    if (ulp >= step) return None;
    if (step - ulp <= ulp) return None;
    if (step - remainder > remainder && step - 2 * remainder >= 2 * ulp) return Digits{{buf.ptr, len}, exp};
    if (remainder > ulp && step - (remainder - ulp) <= remainder - ulp) {
        auto carry = round_up(SliceMut<u8>{buf.ptr, len});
        if (carry.is_some()) {
            exp++;
            if (exp > limit && len < buf.len) {
                buf.ptr[len] = *carry;
                len++;
            }
        }
        return Digits{{buf.ptr, len}, exp};
    }
    return None;
}

// The bodies of the two fast generators, inline in both their own entry
// and the wrappers, which so avoid passing the optional result through
// memory.
KELM_INLINE Option<Digits> shortest_opt(const decoder::Decoded& d, SliceMut<u8> buf) {
    checks::check_decoded(d);
    checks::check_shortest_buf(buf.len);
    if (d.mant + d.plus >= (u64{1} << 61)) fail("assertion failed: d.mant + d.plus < (1 << 61)");

    Fp plus = Fp{d.mant + d.plus, d.exp}.normalize();
    Fp minus = normalize_to(Fp{d.mant - d.minus, d.exp}, plus.e);
    Fp v = normalize_to(Fp{d.mant, d.exp}, plus.e);

    Cached cp = cached_power(plus.e);
    plus = plus.mul(cp.c);
    minus = minus.mul(cp.c);
    v = v.mul(cp.c);

    // Each scaled value is within one unit of the truth; plus1 and minus1
    // widen the interval by that unit so that it surely contains it.
    u64 plus1 = plus.f + 1;
    u64 minus1 = minus.f - 1;
    unsigned e = static_cast<unsigned>(-plus.e);
    u64 mask = (u64{1} << e) - 1;
    u32 plus1int = static_cast<u32>(plus1 >> e);
    u64 plus1frac = plus1 & mask;
    Kappa kp = max_pow10_no_more_than(plus1int);
    i16 exp = static_cast<i16>(static_cast<i32>(kp.max_kappa) - cp.minusk + 1);
    u64 delta1 = plus1 - minus1;
    u64 delta1frac = delta1 & mask;

    usize i = 0;
    u32 kappa = kp.max_kappa;
    u32 ten_kappa = kp.ten_kappa;
    u32 remainder = plus1int;
    for (;;) {
        u32 q = div_pow10(remainder, kappa);
        u32 r = remainder - q * ten_kappa;
        put(buf, i++, static_cast<u8>('0' + q));
        u64 plus1rem = (static_cast<u64>(r) << e) + plus1frac;
        if (plus1rem < delta1)
            return round_and_weed(buf, i, exp, plus1rem, delta1, plus1 - v.f, static_cast<u64>(ten_kappa) << e, 1);
        if (i > kp.max_kappa) break;
        kappa--;
        ten_kappa /= 10;
        remainder = r;
    }

    u64 frac = plus1frac;
    u64 threshold = delta1frac;
    u64 ulp = 1;
    for (;;) {
        frac *= 10;
        threshold *= 10;
        ulp *= 10;
        u64 q = frac >> e;
        u64 r = frac & mask;
        put(buf, i++, static_cast<u8>('0' + q));
        if (r < threshold) return round_and_weed(buf, i, exp, r, threshold, (plus1 - v.f) * ulp, u64{1} << e, ulp);
        frac = r;
    }
}

KELM_INLINE Option<Digits> exact_opt(const decoder::Decoded& d, SliceMut<u8> buf, i16 limit) {
    if (d.mant == 0) fail("assertion failed: d.mant > 0");
    if (d.mant >= (u64{1} << 61)) fail("assertion failed: d.mant < (1 << 61)");
    if (buf.len == 0) fail("assertion failed: !buf.is_empty()");

    Fp v = Fp{d.mant, d.exp}.normalize();
    Cached cp = cached_power(v.e);
    v = v.mul(cp.c);
    unsigned e = static_cast<unsigned>(-v.e);
    u64 mask = (u64{1} << e) - 1;
    u32 vint = static_cast<u32>(v.f >> e);
    u64 vfrac = v.f & mask;

    // Without fractional bits the integer part alone must supply all the
    // digits, which 32 bits cannot do for 11 or more.
    if (vfrac == 0 && (buf.len >= 11 || vint < POW10_U32[buf.len - 1])) return None;

    Kappa kp = max_pow10_no_more_than(vint);
    i16 exp = static_cast<i16>(static_cast<i32>(kp.max_kappa) - cp.minusk + 1);
    u64 err = 1;
    if (exp <= limit)
        return possibly_round(buf, 0, exp, limit, v.f / 10, static_cast<u64>(kp.ten_kappa) << e, err << e);
    // Stop at the limit before rounding, so that rounding happens once.
    usize len = static_cast<usize>(static_cast<i32>(exp) - limit) < buf.len
                    ? static_cast<usize>(static_cast<i32>(exp) - limit)
                    : buf.len;

    usize i = 0;
    u32 kappa = kp.max_kappa;
    u32 ten_kappa = kp.ten_kappa;
    u32 remainder = vint;
    for (;;) {
        u32 q = div_pow10(remainder, kappa);
        u32 r = remainder - q * ten_kappa;
        buf.ptr[i++] = static_cast<u8>('0' + q);
        if (i == len)
            return possibly_round(buf, len, exp, limit, (static_cast<u64>(r) << e) + vfrac,
                                  static_cast<u64>(ten_kappa) << e, err << e);
        if (i > kp.max_kappa) break;
        kappa--;
        ten_kappa /= 10;
        remainder = r;
    }

    // Beyond half a unit of error per digit, rounding can never be decided.
    u64 frac = vfrac;
    u64 maxerr = u64{1} << (e - 1);
    while (err < maxerr) {
        frac *= 10;
        err *= 10;
        u64 q = frac >> e;
        u64 r = frac & mask;
        buf.ptr[i++] = static_cast<u8>('0' + q);
        if (i == len) return possibly_round(buf, len, exp, limit, r, u64{1} << e, err);
        frac = r;
    }
    return None;
}

}  // namespace

Option<Digits> format_shortest_opt(const decoder::Decoded& d, SliceMut<u8> buf) { return shortest_opt(d, buf); }

Option<Digits> format_exact_opt(const decoder::Decoded& d, SliceMut<u8> buf, i16 limit) {
    return exact_opt(d, buf, limit);
}

Digits format_shortest(const decoder::Decoded& d, SliceMut<u8> buf) {
    auto r = shortest_opt(d, buf);
    if (r.is_some()) return *r;
    return dragon::format_shortest(d, buf);
}

Digits format_exact(const decoder::Decoded& d, SliceMut<u8> buf, i16 limit) {
    auto r = exact_opt(d, buf, limit);
    if (r.is_some()) return *r;
    return dragon::format_exact(d, buf, limit);
}

}  // namespace core::num::imp::flt2dec::strategy::grisu
