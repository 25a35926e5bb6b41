// The fast digit generators: exact digits with the tie rules and the limit,
// known shortest forms, agreement with the big-integer generators, and the
// cached powers of ten.
#include <core/num/imp/flt2dec/strategy/grisu.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <core/num/imp/flt2dec.hpp>

namespace flt2dec = core::num::imp::flt2dec;
namespace grisu = flt2dec::strategy::grisu;
namespace dragon = flt2dec::strategy::dragon;
using core::num::imp::bignum::Big32x40;

namespace {

std::string str(flt2dec::Digits d) { return std::string(reinterpret_cast<const char*>(d.digits.ptr), d.digits.len) + "@" + std::to_string(d.exp); }

flt2dec::decoder::Decoded dec(f64 v) { return flt2dec::decoder::decode(v).full.finite; }

std::string exact(f64 v, usize len, i16 limit) {
    u8 buf[1024];
    return str(grisu::format_exact(dec(v), {buf, len}, limit));
}

TEST(Grisu, ExactRoundingAndLimit) {
    struct C {
        f64 v;
        usize len;
        i16 limit;
        const char* want;
    } cases[] = {
        {0.125, 21, -2, "12@0"},   {0.375, 21, -2, "38@0"},  {1.5, 21, 0, "2@1"},
        {2.5, 21, 0, "2@1"},       {0.5, 21, 0, "@0"},       {1.0, 5, -32768, "10000@1"},
        {0.0005, 21, -3, "1@-2"},  {9.96, 21, -1, "100@2"},  {0.3, 1, -32768, "3@0"},
    };
    for (auto& c : cases) EXPECT_EQ(exact(c.v, c.len, c.limit), c.want) << c.v;
    // The fast generator declines an integer-valued request for 11+ digits.
    u8 buf[32];
    EXPECT_TRUE(grisu::format_exact_opt(dec(0.125), {buf, 21}, -2).is_none());
}

TEST(Grisu, ShortestKnown) {
    u8 buf[17];
    EXPECT_EQ(str(grisu::format_shortest(dec(0.3), {buf, 17})), "3@0");
    EXPECT_EQ(str(grisu::format_shortest(dec(5e-324), {buf, 17})), "5@-323");
}

// Whenever the fast generators answer, the slow ones agree.
TEST(Grisu, FastAgreesWithSlow) {
    std::mt19937_64 rng(99);
    int declined = 0;
    for (int i = 0; i < 20000; i++) {
        u64 bits = rng() & 0x7fffffffffffffffull;
        f64 v;
        __builtin_memcpy(&v, &bits, 8);
        auto sd = flt2dec::decoder::decode(v);
        if (sd.full.cls != flt2dec::decoder::FloatClass::Finite) continue;
        u8 a[17], b[17];
        auto f = grisu::format_shortest_opt(sd.full.finite, {a, 17});
        if (f.is_some())
            ASSERT_EQ(str(*f), str(dragon::format_shortest(sd.full.finite, {b, 17})));
        else
            declined++;
        u8 c[64], d[64];
        usize len = 1 + rng() % 40;
        i16 limit = static_cast<i16>(static_cast<int>(rng() % 60) - 30);
        auto g = grisu::format_exact_opt(sd.full.finite, {c, len}, limit);
        if (g.is_some()) ASSERT_EQ(str(*g), str(dragon::format_exact(sd.full.finite, {d, len}, limit)));
    }
    EXPECT_LT(declined, 200);  // the fast path is the common one
}

// Each entry is 10^k rounded to nearest: |f·2^e − 10^k| ≤ 2^(e−1).
TEST(Grisu, CachedPowersOfTen) {
    for (usize i = 0; i < 81; i++) {
        const auto& p = grisu::CACHED_POW10[i];
        ASSERT_EQ(p.k, -308 + 8 * static_cast<int>(i));
        ASSERT_TRUE(p.f >> 63);
        // 10^k·2^-e = A / B; the condition is |2f·B − 2A| <= B.
        int e = p.e, k = p.k;
        Big32x40 a = Big32x40::from_small(2), b = Big32x40::from_small(1);
        if (k >= 0) dragon::mul_pow10(a, k); else dragon::mul_pow10(b, -k);
        if (e >= 0) b.mul_pow2(e); else a.mul_pow2(-e);
        Big32x40 lhs = b;
        lhs.mul_small(2);
        u32 f[2] = {static_cast<u32>(p.f), static_cast<u32>(p.f >> 32)};
        lhs.mul_digits({f, 2});
        Big32x40 hi = a, lo = lhs;
        hi.add(b);
        lo.add(b);
        ASSERT_TRUE(lhs <= hi && lo >= a) << i;
    }
}

}  // namespace
