// Big-integer arithmetic checked against 128-bit integers, plus the
// capacity and precondition panics (on the 3-limb instance where cheap).
#include <core/num/imp/bignum.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"
#include "panic_text.hpp"

using core::num::imp::bignum::Big32x40;
using core::num::imp::bignum::tests::Big8x3;

namespace {

// Runs each big-integer operation next to the same operation on u128 and compares the results. The
// helper big loads a u128 into 32-bit limbs, lowest first, and value reads them back, so inputs
// and results have to stay below 2^128. Most operations change their left operand in place, which
// is why x is loaded again between checks. The panic tests run each failing call in a lambda and
// compare the message text.
u128 value(const Big32x40& b) {
    u128 v = 0;
    // Limbs are taken from the top down, and a size of 0 gives 0. Any bits above 128 would be
    // shifted out unnoticed.
    for (usize i = b.size; i-- > 0;) v = (v << 32) | b.base[i];
    return v;
}
Big32x40 big(u128 v) {
    Big32x40 b = Big32x40::from_u64(static_cast<u64>(v));
    if (v >> 64) {
        b.base[2] = static_cast<u32>(v >> 64);
        b.base[3] = static_cast<u32>(v >> 96);
        // The size counts limbs up to the highest nonzero one, so a value of 2^64 gets 3 and one
        // of 2^96 gets 4.
        b.size = b.base[3] ? 4 : 3;
    }
    return b;
}

TEST(Bignum, ArithmeticMatchesWideIntegers) {
    // The value takes 93 bits in three limbs, which leaves room for the largest result below, the
    // shift by 32, at 125 bits.
    u128 a = (u128{0x1234567890abcdefull} << 32) | 0xfedcba98u;
    Big32x40 x = big(a);
    EXPECT_EQ(value(x.add(big(0xffffffffffull))), a + 0xffffffffffull);
    x = big(a);
    EXPECT_EQ(value(x.sub(big(0xffffffffffull))), a - 0xffffffffffull);
    x = big(a);
    EXPECT_EQ(value(x.mul_small(1000000007u)), a * 1000000007u);
    x = big(a);
    EXPECT_EQ(value(x.mul_pow2(13)), a << 13);
    x = big(a);
    EXPECT_EQ(value(x.mul_pow2(32)), a << 32);
    x = big(0x1234567u);
    u128 p5 = 1;
    for (int i = 0; i < 27; i++) p5 *= 5;
    EXPECT_EQ(value(x.mul_pow5(27)), 0x1234567u * p5);
    x = big(0xdeadbeefcafeull);
    // The low limb comes first, so the pair stands for 0x123456789abcdef.
    u32 limbs[2] = {0x89abcdefu, 0x1234567u};
    EXPECT_EQ(value(x.mul_digits({limbs, 2})), u128{0xdeadbeefcafeull} * 0x123456789abcdefull);
    x = big(a);
    // The quotient replaces x and the remainder is returned.
    u32 rem = x.div_rem_small(1000000u);
    EXPECT_EQ(value(x), a / 1000000u);
    EXPECT_EQ(rem, a % 1000000u);
    x = Big32x40::from_small(12345);
    EXPECT_EQ(x.div_rem_small(10), 5u);
    EXPECT_EQ(value(x), 1234u);
}

TEST(Bignum, SizeIsNotMinimal) {
    Big32x40 x = big(u128{1} << 64), y = big(u128{1} << 64);
    x.sub(y);
    // Subtraction leaves the size at 3 although all limbs are now zero, so zero cannot be
    // recognised by size.
    EXPECT_EQ(x.size, 3u);
    EXPECT_TRUE(x.is_zero());
    EXPECT_EQ(x.bit_length(), 0u);
    // a zero top limb does not change the order
    Big32x40 a = big(0x100000005ull);
    Big32x40 b = a;
    b.size = 3;
    EXPECT_TRUE(a.cmp(b) == 0);
    EXPECT_TRUE(Big32x40::from_small(7).cmp(a) < 0);
    EXPECT_EQ(big(u128{1} << 100).bit_length(), 101u);
    // a carry out of the top limb grows the size
    Big32x40 c = big(0xffffffffull);
    c.add(Big32x40::from_small(1));
    EXPECT_EQ(c.size, 2u);
}

TEST(Bignum, DebugForm) {
    Big32x40 x = big((u128{1} << 32) + 42);
    // Limbs below the top one are filled with zeros to full width: 42 is printed as 0000002a.
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(x)), "0x1_0000002a");
    Big32x40 z{};
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(z)), "0x0");
    Big8x3 s = Big8x3::from_small(5);
    // 5 × 200 = 1000 = 0x3e8, which takes two 8-bit limbs, 3 and e8.
    s.mul_small(200);
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(s)), "0x3_e8");
}

using text_test::panic_text;

TEST(Bignum, Preconditions) {
    EXPECT_EQ(panic_text([] { Big8x3::from_small(1).sub(Big8x3::from_small(2)); }), "assertion failed: noborrow");
    EXPECT_EQ(panic_text([] { Big32x40::from_small(1).div_rem_small(0); }), "assertion failed: other > 0");
    // 1280 bits are 40 whole limbs of 32 bits, one more than the largest shift allowed.
    EXPECT_EQ(panic_text([] { Big32x40::from_small(1).mul_pow2(1280); }), "assertion failed: digits < 40");
    // the fourth 8-bit limb does not exist
    EXPECT_EQ(panic_text([] { Big8x3::from_small(1).mul_pow2(24); }), "assertion failed: digits < 3");
    // A shift by 17 is two limbs and one bit. It passes the check on whole limbs, but the top bit
    // of 0x80 then carries into a limb with index 3.
    EXPECT_EQ(panic_text([] { Big8x3::from_small(0x80).mul_pow2(17); }),
              "index out of bounds: the len is 3 but the index is 3");
    EXPECT_EQ(panic_text([] {
                  Big8x3 x = Big8x3::from_small(255);
                  x.base[1] = x.base[2] = 255;
                  x.size = 3;
                  x.add(x);
              }),
              "index out of bounds: the len is 3 but the index is 3");
}

}  // namespace
