// Fixed-capacity unsigned big integers for exact float-to-decimal work.
//
// Layout: size (limbs in use), then the limbs, least significant first.
// Invariant: limbs at index size and above are zero. size is not kept
// minimal (a subtraction may leave zero limbs on top); every operation works
// over the larger of the sizes involved. Running out of limbs is an index
// panic; nothing here allocates.
#pragma once

#include <compare>

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::bignum {

#define KELM_BIGNUM_METHODS(Self, Limb)                                        \
    /* The limbs in use. */                                                    \
    Slice<Limb> digits() const;                                                \
    bool is_zero() const;                                                      \
    /* Bits up to and including the highest set bit (0 for zero). */          \
    usize bit_length() const;                                                  \
    Self& add(const Self& other);                                              \
    /* Precondition: self >= other ("assertion failed: noborrow"). */         \
    Self& sub(const Self& other);                                              \
    Self& mul_small(Limb other);                                               \
    Self& mul_pow2(usize bits);                                                \
    Self& mul_pow5(usize e);                                                   \
    Self& mul_digits(Slice<Limb> other);                                       \
    /* Divides in place; returns the remainder. Precondition: other > 0. */   \
    Limb div_rem_small(Limb other);                                            \
    std::strong_ordering cmp(const Self& other) const;                         \
    ::core::option::Option<std::strong_ordering> partial_cmp(const Self& other) const; \
    std::strong_ordering operator<=>(const Self& other) const { return cmp(other); } \
    bool operator==(const Self& other) const { return cmp(other) == 0; }

// 40 limbs of 32 bits (1280 bits): enough for every f16, f32 and f64.
struct Big32x40 {
    usize size;
    u32 base[40];

    static Big32x40 from_small(u32 v) {
        Big32x40 b{};
        b.size = 1;
        b.base[0] = v;
        return b;
    }
    // Size 1 below 2^32, else 2.
    static Big32x40 from_u64(u64 v) {
        Big32x40 b{};
        b.base[0] = static_cast<u32>(v);
        b.base[1] = static_cast<u32>(v >> 32);
        b.size = v >> 32 != 0 ? 2 : 1;
        return b;
    }

    KELM_BIGNUM_METHODS(Big32x40, u32)
};
static_assert(sizeof(Big32x40) == 168);

namespace tests {
// The same code over three 8-bit limbs.
struct Big8x3 {
    usize size;
    u8 base[3];

    static Big8x3 from_small(u8 v) {
        Big8x3 b{};
        b.size = 1;
        b.base[0] = v;
        return b;
    }
    KELM_BIGNUM_METHODS(Big8x3, u8)
};
static_assert(sizeof(Big8x3) == 16);
}  // namespace tests

#undef KELM_BIGNUM_METHODS

}  // namespace core::num::imp::bignum

// "0x" and the top limb in hexadecimal, then "_" and each lower limb
// zero-padded to its full width: 2^32 + 42 prints as 0x1_0000002a.
KELM_FMT_FORM(core::fmt::Debug, ::core::num::imp::bignum::Big32x40);
KELM_FMT_FORM(core::fmt::Debug, ::core::num::imp::bignum::tests::Big8x3);
