// Exact digit generation after Steele & White and Burger & Dybvig: the
// value, its margins and the scale are integers with value = mant / scale ×
// 10^k, and each digit is the integer quotient of mant by scale, found by at
// most four compare-and-subtract steps against 8, 4, 2 and 1 times scale.
#include <core/num/imp/flt2dec/strategy/dragon.hpp>

#include <core/num/imp/flt2dec.hpp>
#include <core/num/imp/flt2dec/strategy/checks.hpp>

namespace core::num::imp::flt2dec::strategy::dragon {

namespace {

constexpr u32 POW10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// 5^16, 5^32, 5^64, 5^128 and 5^256, least significant limb first.
constexpr u32 POW5TO16[] = {0x86f26fc1, 0x23};
constexpr u32 POW5TO32[] = {0x85acef81, 0x2d6d415b, 0x4ee};
constexpr u32 POW5TO64[] = {0xbf6a1f01, 0x6e38ed64, 0xdaa797ed, 0xe93ff9f4, 0x184f03};
constexpr u32 POW5TO128[] = {0x2e953e01, 0x03df9909, 0x0f1538fd, 0x2374e42f, 0xd3cff5ec,
                             0xc404dc08, 0xbccdb0da, 0xa6337f19, 0xe91f2603, 0x24e};
constexpr u32 POW5TO256[] = {0x982e7c01, 0xbed3875b, 0xd8d99f72, 0x12152f87, 0x6bde50c6, 0xcf4a6e70, 0xd595d80f,
                             0x26b2716e, 0xadc666b0, 0x1d153624, 0x3c42d35a, 0x63ff540e, 0xcc5573c0, 0x65f9ef17,
                             0x55bc28f2, 0x80dcc7f7, 0xf46eeddc, 0x5fdcefce, 0x553f7};

template <usize N>
Big32x40& mul_limbs(Big32x40& x, const u32 (&limbs)[N]) {
    return x.mul_digits(Slice<u32>{limbs, N});
}

// floor(log10 of the value's top bit) estimate: 10^(k-1) < n × 2^exp ≤ 10^(k+1).
i16 estimate_scaling_factor(u64 n, i16 exp) {
    i64 nbits = 64 - (n - 1 == 0 ? 64 : __builtin_clzll(n - 1));
    return static_cast<i16>(((nbits + exp) * 1292913986) >> 32);
}

// One digit: the quotient of mant by scale (below 10), mant left as the
// remainder.
u8 next_digit(Big32x40& mant, const Big32x40& scale, const Big32x40& scale2, const Big32x40& scale4,
              const Big32x40& scale8) {
    u8 d = 0;
    if (mant >= scale8) {
        mant.sub(scale8);
        d += 8;
    }
    if (mant >= scale4) {
        mant.sub(scale4);
        d += 4;
    }
    if (mant >= scale2) {
        mant.sub(scale2);
        d += 2;
    }
    if (mant >= scale) {
        mant.sub(scale);
        d += 1;
    }
    return d;
}

struct Multiples {
    Big32x40 s2, s4, s8;
    explicit Multiples(const Big32x40& scale) : s2(scale), s4(scale), s8(scale) {
        s2.mul_pow2(1);
        s4.mul_pow2(2);
        s8.mul_pow2(3);
    }
};

}  // namespace

Big32x40& mul_pow10(Big32x40& x, usize n) {
    if (n < 8) return x.mul_small(POW10[n]);
    if ((n & 7) != 0) x.mul_small(POW10[n & 7] >> (n & 7));
    if ((n & 8) != 0) x.mul_small(390625);
    if ((n & 16) != 0) mul_limbs(x, POW5TO16);
    if ((n & 32) != 0) mul_limbs(x, POW5TO32);
    if ((n & 64) != 0) mul_limbs(x, POW5TO64);
    if ((n & 128) != 0) mul_limbs(x, POW5TO128);
    if ((n & 256) != 0) mul_limbs(x, POW5TO256);
    return x.mul_pow2(n);
}

Digits format_shortest(const decoder::Decoded& d, SliceMut<u8> buf) {
    checks::check_decoded(d);
    checks::check_shortest_buf(buf.len);

    // a precedes b: a < b, or a <= b when the interval's ends are included.
    auto precedes = [&](const Big32x40& a, const Big32x40& b) { return d.inclusive ? a <= b : a < b; };

    i16 k = estimate_scaling_factor(d.mant + d.plus, d.exp);
    // value = mant / scale, low = (mant - minus) / scale, high = (mant + plus) / scale.
    Big32x40 mant = Big32x40::from_u64(d.mant);
    Big32x40 minus = Big32x40::from_u64(d.minus);
    Big32x40 plus = Big32x40::from_u64(d.plus);
    Big32x40 scale = Big32x40::from_small(1);
    if (d.exp < 0) {
        scale.mul_pow2(static_cast<usize>(-d.exp));
    } else {
        mant.mul_pow2(static_cast<usize>(d.exp));
        minus.mul_pow2(static_cast<usize>(d.exp));
        plus.mul_pow2(static_cast<usize>(d.exp));
    }
    if (k >= 0) {
        mul_pow10(scale, static_cast<usize>(k));
    } else {
        usize n = static_cast<usize>(-k);
        mul_pow10(mant, n);
        mul_pow10(minus, n);
        mul_pow10(plus, n);
    }
    // Fix the estimate so that scale < high × scale <= 10 × scale.
    {
        Big32x40 high = mant;
        high.add(plus);
        if (precedes(scale, high)) {
            k++;
        } else {
            mant.mul_small(10);
            minus.mul_small(10);
            plus.mul_small(10);
        }
    }
    Multiples m(scale);

    usize i = 0;
    bool down, up;
    for (;;) {
        if (i >= buf.len) ::core::panicking::panic_bounds_check(i, buf.len, KELM_HERE());
        buf.ptr[i++] = static_cast<u8>('0' + next_digit(mant, scale, m.s2, m.s4, m.s8));
        // Stop when the digits so far (down) or the digits with the last one
        // raised (up) lie inside the interval.
        down = precedes(mant, minus);
        Big32x40 high = mant;
        high.add(plus);
        up = precedes(scale, high);
        if (down || up) break;
        mant.mul_small(10);
        minus.mul_small(10);
        plus.mul_small(10);
    }
    // Both candidates valid: take the closer one, rounding up on a tie.
    if (up && (!down || mant.mul_pow2(1) >= scale)) {
        auto carry = round_up(SliceMut<u8>{buf.ptr, i});
        if (carry.is_some()) {
            if (i >= buf.len) ::core::panicking::panic_bounds_check(i, buf.len, KELM_HERE());
            buf.ptr[i++] = *carry;
            k++;
        }
    }
    return Digits{{buf.ptr, i}, k};
}

Digits format_exact(const decoder::Decoded& d, SliceMut<u8> buf, i16 limit) {
    checks::check_decoded(d);

    i16 k = estimate_scaling_factor(d.mant, d.exp);
    Big32x40 mant = Big32x40::from_u64(d.mant);
    Big32x40 scale = Big32x40::from_small(1);
    if (d.exp < 0) {
        scale.mul_pow2(static_cast<usize>(-d.exp));
    } else {
        mant.mul_pow2(static_cast<usize>(d.exp));
    }
    if (k >= 0) {
        mul_pow10(scale, static_cast<usize>(k));
    } else {
        mul_pow10(mant, static_cast<usize>(-k));
    }
    // Fix the estimate: a value within half a unit of the last requested
    // digit below 10^k already rounds to a first digit at 10^k.
    {
        Big32x40 t = scale;
        usize n = buf.len;
        while (n > 9) {
            t.div_rem_small(POW10[9]);
            n -= 9;
        }
        t.div_rem_small(POW10[n] << 1);
        if (t.add(mant) >= scale) {
            k++;
        } else {
            mant.mul_small(10);
        }
    }
    // Stop at the limit before rounding, so that rounding happens once.
    usize len = k < limit ? 0 : static_cast<usize>(static_cast<i32>(k) - limit) < buf.len
                                    ? static_cast<usize>(static_cast<i32>(k) - limit)
                                    : buf.len;
    if (len > 0) {
        Multiples m(scale);
        for (usize i = 0; i < len; i++) {
            if (mant.is_zero()) {
                // The value ends here: the rest is zeros and nothing rounds.
                for (usize j = i; j < len; j++) buf.ptr[j] = '0';
                return Digits{{buf.ptr, len}, k};
            }
            buf.ptr[i] = static_cast<u8>('0' + next_digit(mant, scale, m.s2, m.s4, m.s8));
            mant.mul_small(10);
        }
    }
    // mant / scale is now ten times what lies below the last digit.
    auto order = mant.cmp(scale.mul_small(5));
    if (order > 0 || (order == 0 && len > 0 && (buf.ptr[len - 1] & 1) == 1)) {
        auto carry = round_up(SliceMut<u8>{buf.ptr, len});
        if (carry.is_some()) {
            k++;
            if (k > limit && len < buf.len) {
                buf.ptr[len] = *carry;
                len++;
            }
        }
    }
    return Digits{{buf.ptr, len}, k};
}

}  // namespace core::num::imp::flt2dec::strategy::dragon
