// Big-integer arithmetic, written once over the limb type and capacity.
#include <core/num/imp/bignum.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>
#include <core/panicking.hpp>
#include <core/slice/index.hpp>

namespace core::num::imp::bignum {

namespace {

// The double-width type for carries. A limb product plus two more limbs still fits: for u8, 255 *
// 255 + 255 + 255 = 65535, the exact maximum of u16.
template <class Limb>
struct Wide;
template <>
struct Wide<u32> {
    using T = u64;
};
template <>
struct Wide<u8> {
    using T = u16;
};

constexpr char NOBORROW[] = "assertion failed: noborrow";
constexpr char OTHER_POSITIVE[] = "assertion failed: other > 0";

// The arithmetic over any Big type B with limbs L and capacity N.
template <class B, class L, usize N>
struct Ops {
    using W = typename Wide<L>::T;
    static constexpr usize BITS = sizeof(L) * 8;

    // A size equal to N is allowed, a full number. The loops rely on this check to stay inside
    // base.
    static void check_size(usize size) {
        if (size > N) ::core::slice::index::slice_index_fail(0, size, N, KELM_HERE());
    }
    // Unlike check_size this refuses N itself, so growing a full number panics instead of writing
    // past the array.
    static void check_index(usize i) {
        if (i >= N) ::core::panicking::panic_bounds_check(i, N, KELM_HERE());
    }
    static usize max(usize a, usize b) { return a > b ? a : b; }

    static bool is_zero(const B& x) {
        check_size(x.size);
        for (usize i = 0; i < x.size; i++)
            if (x.base[i] != 0) return false;
        return true;
    }

    static usize bit_length(const B& x) {
        check_size(x.size);
        for (usize i = x.size; i-- > 0;) {
            // The zero test comes first because __builtin_clzll is undefined for 0. The limb is
            // widened to 64 bits, hence the 64: a top limb of 5 has 61 leading zeros, giving 3
            // bits, or 35 when it is limb 1 of a u32 number.
            if (x.base[i] != 0) return BITS * i + (64 - static_cast<usize>(__builtin_clzll(x.base[i])));
        }
        return 0;
    }

    static B& add(B& x, const B& y) {
        check_size(x.size);
        check_size(y.size);
        // Both numbers are read up to the longer size, so the limbs above a number's own size must
        // be zero. sub and cmp depend on the same rule.
        usize n = max(x.size, y.size);
        bool carry = false;
        for (usize i = 0; i < n; i++) {
            W s = static_cast<W>(static_cast<W>(x.base[i]) + y.base[i] + carry);
            x.base[i] = static_cast<L>(s);
            carry = (s >> BITS) != 0;
        }
        // The sum of two limbs and a carry can only carry out 1. With u8 limbs, 255 + 1 leaves
        // limb 0 at 0 and adds a new top limb 1.
        if (carry) {
            check_index(n);
            x.base[n] = 1;
            n++;
        }
        x.size = n;
        return x;
    }

    static B& sub(B& x, const B& y) {
        check_size(x.size);
        check_size(y.size);
        usize n = max(x.size, y.size);
        // x + ~y + 1, limb by limb: a final carry of 0 means y > x.
        bool carry = true;
        for (usize i = 0; i < n; i++) {
            // The cast of ~y back to L drops the high bits that integer promotion sets for u8. For
            // 5 - 3 the sum is 5 + 252 + 1 = 258: limb 2, carry 1. For 3 - 5 it is 254 with carry
            // 0, which ends in the panic below.
            W s = static_cast<W>(static_cast<W>(x.base[i]) + static_cast<L>(~y.base[i]) + carry);
            x.base[i] = static_cast<L>(s);
            carry = (s >> BITS) != 0;
        }
        if (!carry) ::core::panicking::panic(reinterpret_cast<const u8*>(NOBORROW), sizeof(NOBORROW) - 1, KELM_HERE());
        // The size is not trimmed, so a difference may keep zero limbs at the top.
        x.size = n;
        return x;
    }

    static B& mul_small(B& x, L other) {
        check_size(x.size);
        L carry = 0;
        for (usize i = 0; i < x.size; i++) {
            W p = static_cast<W>(static_cast<W>(x.base[i]) * other + carry);
            x.base[i] = static_cast<L>(p);
            carry = static_cast<L>(p >> BITS);
        }
        // The leftover carry becomes a new top limb; if all N limbs are in use, the index check
        // panics.
        if (carry != 0) {
            check_index(x.size);
            x.base[x.size] = carry;
            x.size++;
        }
        return x;
    }

    static B& mul_pow2(B& x, usize bits) {
        // The shift is split into d whole limbs and s remaining bits: with u8 limbs, 11 bits give
        // d = 1 and s = 3.
        usize d = bits / BITS;
        usize s = bits % BITS;
        if (d >= N) {
            if constexpr (N == 40) {
                ::core::panicking::panic("assertion failed: digits < 40", KELM_HERE());
            } else {
                ::core::panicking::panic("assertion failed: digits < 3", KELM_HERE());
            }
        }
        check_size(x.size);
        // Whole limbs first, top limb first.
        for (usize i = x.size; i-- > 0;) {
            // Moving downwards means each target was already copied or lies above the old top. The
            // check counts zero limbs too, so a zero top limb pushed past N still panics.
            check_index(i + d);
            x.base[i + d] = x.base[i];
        }
        for (usize i = 0; i < d; i++) x.base[i] = 0;
        usize sz = x.size + d;
        // Skipped for s = 0, where the shifts by BITS - s would cover a whole limb.
        if (s > 0) {
            check_index(sz - 1);
            // The bits that leave the top limb. For the u8 limb 0x81 shifted by 3, over is 4 and
            // the limb becomes 8, so the number is 0x408.
            L over = static_cast<L>(x.base[sz - 1] >> (BITS - s));
            if (over != 0) {
                check_index(sz);
                x.base[sz] = over;
                sz++;
            }
            // Starts at the old top limb, stepping over the one just added, and goes down so that
            // base[i - 1] is still unshifted when its high bits are taken. Limb d has only zeros
            // below it and is shifted alone afterwards.
            for (usize i = sz - 1 - (over != 0); i > d; i--)
                x.base[i] = static_cast<L>((x.base[i] << s) | (x.base[i - 1] >> (BITS - s)));
            x.base[d] = static_cast<L>(x.base[d] << s);
        }
        x.size = sz;
        return x;
    }

    static B& mul_pow5(B& x, usize e) {
        // The largest power of five in one limb: 5^13 (32 bits) or 5^3 (8 bits).
        constexpr usize STEP = BITS == 32 ? 13 : 3;
        constexpr L BIG = BITS == 32 ? static_cast<L>(1220703125u) : static_cast<L>(125);
        // With 32-bit limbs, e = 30 takes two steps of 5^13 and leaves 5^4 = 625 for the last
        // multiplication. The rest is below STEP, so its power fits one limb.
        while (e >= STEP) {
            mul_small(x, BIG);
            e -= STEP;
        }
        L rest = 1;
        for (usize i = 0; i < e; i++) rest = static_cast<L>(rest * 5);
        return mul_small(x, rest);
    }

    static B& mul_digits(B& x, Slice<L> other) {
        check_size(x.size);
        // The product is gathered apart from x, which is written only after the loops. Hence other
        // may point at x's own limbs.
        L ret[N] = {};
        usize retsz = 0;
        // The shorter operand is the outer one.
        const L* outer = x.base;
        usize outer_len = x.size;
        const L* inner = other.ptr;
        usize inner_len = other.len;
        L self_copy[N];
        for (usize i = 0; i < N; i++) self_copy[i] = x.base[i];
        if (x.size < other.len) {
            outer = self_copy;
        } else {
            outer = other.ptr;
            outer_len = other.len;
            inner = self_copy;
            inner_len = x.size;
        }
        for (usize i = 0; i < outer_len; i++) {
            L a = outer[i];
            // A zero limb adds nothing to the product. If all outer limbs are zero, retsz stays 0
            // and the result has size 0.
            if (a == 0) continue;
            usize sz = inner_len;
            L carry = 0;
            for (usize j = 0; j < inner_len; j++) {
                check_index(i + j);
                // Long multiplication: limb i times limb j is added at position i + j. With u8
                // limbs, 200 * 100 = 20000 stores 32 and carries 78 into the next limb.
                W v = static_cast<W>(static_cast<W>(a) * inner[j] + ret[i + j] + carry);
                ret[i + j] = static_cast<L>(v);
                carry = static_cast<L>(v >> BITS);
            }
            if (carry != 0) {
                check_index(i + sz);
                ret[i + sz] = carry;
                sz++;
            }
            // Keeps the furthest end reached by a row, which becomes the new size.
            if (retsz < i + sz) retsz = i + sz;
        }
        for (usize i = 0; i < N; i++) x.base[i] = ret[i];
        x.size = retsz;
        return x;
    }

    static L div_rem_small(B& x, L other) {
        if (other == 0)
            ::core::panicking::panic(reinterpret_cast<const u8*>(OTHER_POSITIVE), sizeof(OTHER_POSITIVE) - 1,
                                     KELM_HERE());
        check_size(x.size);
        W rem = 0;
        for (usize i = x.size; i-- > 0;) {
            // Long division from the top limb. rem is below other, so the quotient fits one limb:
            // 256 / 10 in u8 limbs gives 0 remainder 1, then 256 / 10 = 25 remainder 6. The size
            // stays the same even if the top limb becomes 0.
            W v = static_cast<W>((rem << BITS) | x.base[i]);
            x.base[i] = static_cast<L>(v / other);
            rem = static_cast<W>(v % other);
        }
        return static_cast<L>(rem);
    }

    static std::strong_ordering cmp(const B& x, const B& y) {
        check_size(x.size);
        check_size(y.size);
        // The first difference from the top decides. Numbers of different sizes compare equal when
        // the extra limbs are zero.
        for (usize i = max(x.size, y.size); i-- > 0;) {
            if (x.base[i] != y.base[i]) return x.base[i] < y.base[i] ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        return std::strong_ordering::equal;
    }

    static bool debug(const B& x, ::core::fmt::Formatter& f) {
        check_size(x.size);
        // A number of size 0 prints limb 0 instead of reading below the array.
        usize top = x.size == 0 ? 0 : x.size - 1;
        u32 v = x.base[top];
        if (f.write_fmt(::core::fmt::format_args<"{:#x}">(v))) return true;
        // Lower limbs are zero-padded to full width, two hex digits for u8, so that no digits are
        // lost: limbs {1, 2} print as "0x2_01".
        usize width = BITS / 4;
        for (usize i = top; i-- > 0;) {
            u32 limb = x.base[i];
            if (f.write_fmt(::core::fmt::format_args<"_{:01$x}">(limb, width))) return true;
        }
        return false;
    }
};

}  // namespace

// Defines the members of one Big type as calls into its Ops instance. digits() returns a view into
// base, not a copy, so it is valid only while the number exists and shows later changes.
#define KELM_BIGNUM_DEFINE(Self, Limb, N)                                                                     \
    using Ops##Self = Ops<Self, Limb, N>;                                                                     \
    Slice<Limb> Self::digits() const {                                                                        \
        Ops##Self::check_size(size);                                                                          \
        return Slice<Limb>{base, size};                                                                       \
    }                                                                                                         \
    bool Self::is_zero() const { return Ops##Self::is_zero(*this); }                                          \
    usize Self::bit_length() const { return Ops##Self::bit_length(*this); }                                   \
    Self& Self::add(const Self& other) { return Ops##Self::add(*this, other); }                               \
    Self& Self::sub(const Self& other) { return Ops##Self::sub(*this, other); }                               \
    Self& Self::mul_small(Limb other) { return Ops##Self::mul_small(*this, other); }                          \
    Self& Self::mul_pow2(usize bits) { return Ops##Self::mul_pow2(*this, bits); }                             \
    Self& Self::mul_pow5(usize e) { return Ops##Self::mul_pow5(*this, e); }                                   \
    Self& Self::mul_digits(Slice<Limb> other) { return Ops##Self::mul_digits(*this, other); }                 \
    Limb Self::div_rem_small(Limb other) { return Ops##Self::div_rem_small(*this, other); }                   \
    std::strong_ordering Self::cmp(const Self& other) const { return Ops##Self::cmp(*this, other); }          \
    ::core::option::Option<std::strong_ordering> Self::partial_cmp(const Self& other) const {                 \
        return ::core::option::Option<std::strong_ordering>(Ops##Self::cmp(*this, other));                    \
    }

KELM_BIGNUM_DEFINE(Big32x40, u32, 40)
namespace tests {
// Expanded inside tests because the macro defines the members by unqualified name and Big8x3
// belongs to that namespace.
KELM_BIGNUM_DEFINE(Big8x3, u8, 3)
}  // namespace tests

#undef KELM_BIGNUM_DEFINE

}  // namespace core::num::imp::bignum

bool core::fmt::Debug<core::num::imp::bignum::Big32x40>::fmt(const void* value, Formatter& f) {
    using namespace ::core::num::imp::bignum;
    return Ops<Big32x40, u32, 40>::debug(*static_cast<const Big32x40*>(value), f);
}

bool core::fmt::Debug<core::num::imp::bignum::tests::Big8x3>::fmt(const void* value, Formatter& f) {
    using namespace ::core::num::imp::bignum;
    return Ops<tests::Big8x3, u8, 3>::debug(*static_cast<const tests::Big8x3*>(value), f);
}
