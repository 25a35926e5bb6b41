// The float parsers end to end: the grammar, known roundings of every
// width, exact halfway texts built with big-integer arithmetic (up to the
// 768-digit buffer and past it), round trips through the library's own
// shortest Display, and differential runs against std::from_chars.
//
// The random runs are bounded for the suite; KELM_FLOAT_ROUNDS=N (for
// instance 10000000) runs N values of each instead.
#include <core/num/float_parse.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <core/fmt/builder.hpp>
#include <core/fmt/float.hpp>

#include "fmt_sink.hpp"

namespace {

using core::num::float_parse::ParseFloatError;
using core::num::float_parse::ParseFloatKind;
using core::str::traits::FromStr;
using namespace std::string_literals;

usize rounds(usize suite) {
    const char* e = std::getenv("KELM_FLOAT_ROUNDS");
    return e != nullptr ? static_cast<usize>(std::strtoull(e, nullptr, 10)) : suite;
}

template <class F>
struct W;
template <>
struct W<f64> {
    using Bits = u64;
    static Bits bits(f64 v) { return __builtin_bit_cast(u64, v); }
    static constexpr int B = 52, BIAS = 1023, EXPBITS = 11;
};
template <>
struct W<f32> {
    using Bits = u32;
    static Bits bits(f32 v) { return __builtin_bit_cast(u32, v); }
    static constexpr int B = 23, BIAS = 127, EXPBITS = 8;
};
template <>
struct W<f16> {
    using Bits = u16;
    static Bits bits(f16 v) { return v.bits; }
    static constexpr int B = 10, BIAS = 15, EXPBITS = 5;
};

// The text copied into an allocation of exactly its length, so that the
// sanitizer sees any read past the end.
template <class F>
core::result::Result<F, ParseFloatError> parse(const std::string& s) {
    std::unique_ptr<u8[]> exact(new u8[s.size() + 1]);
    u8* p = exact.get() + 1;  // never null, even for the empty text
    std::memcpy(p, s.data(), s.size());
    return FromStr<F>::from_str(core::Str(p, s.size()));
}

// "0x..." of the bits, or the error's Display text.
template <class F>
std::string show(const core::result::Result<F, ParseFloatError>& r) {
    if (r.is_err()) return fmt_test::render(core::fmt::format_args<"{}">(r.error()));
    char b[24];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(W<F>::bits(r.value())));
    return b;
}
template <class F>
std::string parsed(const std::string& s) {
    return show<F>(parse<F>(s));
}

TEST(Dec2flt, Grammar) {
    const char* invalid = "invalid float literal";
    struct Case {
        std::string text;
        std::string want;  // f64 bits, or the error text
    } cases[] = {
        {"", "cannot parse float from empty string"},
        {"+", invalid}, {"-", invalid}, {" 1", invalid}, {"1 ", invalid}, {"1_0", invalid},
        {"0x10", invalid}, {"1e", invalid}, {"1e+", invalid}, {"1e-", invalid}, {".", invalid},
        {"+-1", invalid}, {"--1", invalid}, {"infin", invalid}, {"nans", invalid}, {"in", invalid},
        {"e5", invalid}, {".e5", invalid}, {"1.2.3", invalid}, {"1e5.0", invalid}, {"1ee5", invalid},
        {"+inf ", invalid}, {"nan(1)", invalid}, {"1\0"s, invalid}, {"١", invalid},
        {"1.", "0x3ff0000000000000"}, {".5", "0x3fe0000000000000"}, {"+1.5", "0x3ff8000000000000"},
        {"1E5", "0x40f86a0000000000"}, {"1e+05", "0x40f86a0000000000"}, {"1e-5", "0x3ee4f8b588e368f1"},
        {"00001.0000", "0x3ff0000000000000"}, {"0", "0x0"}, {"-0", "0x8000000000000000"},
        {"-0.0e-0", "0x8000000000000000"}, {"+0", "0x0"},
        {"inf", "0x7ff0000000000000"}, {"INF", "0x7ff0000000000000"}, {"Infinity", "0x7ff0000000000000"},
        {"iNfInItY", "0x7ff0000000000000"}, {"-inf", "0xfff0000000000000"}, {"+infinity", "0x7ff0000000000000"},
        {"nan", "0x7ff8000000000000"}, {"NaN", "0x7ff8000000000000"}, {"-nan", "0xfff8000000000000"},
        {"+NAN", "0x7ff8000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed<f64>(c.text), c.want) << '"' << c.text << '"';
    // The words give each width's own patterns.
    EXPECT_EQ(parsed<f32>("-nan") + parsed<f32>("Inf"), "0xffc000000x7f800000");
    EXPECT_EQ(parsed<f16>("nan") + parsed<f16>("-INFINITY"), "0x7e000xfc00");
    EXPECT_EQ(parsed<f16>("1 "), invalid);
}

TEST(Dec2flt, KnownRoundings) {
    struct Case {
        std::string (*parse)(const std::string&);
        const char* width;
        std::string text;
        const char* want;
    } cases[] = {
        {parsed<f64>, "f64", "9007199254740993", "0x4340000000000000"},  // 2^53 + 1: tie to even
        {parsed<f64>, "f64", "9007199254740995", "0x4340000000000002"},  // 2^53 + 3: tie to even, upwards
        {parsed<f64>, "f64", "2.2250738585072011e-308", "0xfffffffffffff"},
        {parsed<f64>, "f64", "2.2250738585072014e-308", "0x10000000000000"},
        {parsed<f64>, "f64", "4.9e-324", "0x1"},
        {parsed<f64>, "f64", "2.4703282292062327e-324", "0x0"},  // just below half the smallest subnormal
        {parsed<f64>, "f64", "2.4703282292062328e-324", "0x1"},
        {parsed<f64>, "f64", "1.7976931348623157e308", "0x7fefffffffffffff"},
        {parsed<f64>, "f64", "1.7976931348623158e308", "0x7fefffffffffffff"},
        {parsed<f64>, "f64", "1.7976931348623159e308", "0x7ff0000000000000"},
        {parsed<f64>, "f64", "1e400", "0x7ff0000000000000"},
        {parsed<f64>, "f64", "-1e400", "0xfff0000000000000"},
        {parsed<f64>, "f64", "1e-400", "0x0"},
        {parsed<f64>, "f64", "-1e-400", "0x8000000000000000"},
        {parsed<f64>, "f64", "0e999999999", "0x0"},
        {parsed<f64>, "f64", "1e-99999999999999999999", "0x0"},
        {parsed<f64>, "f64", "0.1", "0x3fb999999999999a"},
        {parsed<f64>, "f64", "1e23", "0x44b52d02c7e14af6"},
        {parsed<f64>, "f64", "8.589973e9", "0x42000004b0400000"},
        {parsed<f64>, "f64", "123e25", "0x458fcb750cdce4ee"},  // fast path: the excess exponent moves into the mantissa
        {parsed<f64>, "f64", "123456789012345678901234567890", "0x45f8ee90ff6c373e"},  // many digits
        {parsed<f64>, "f64", "0.000000000000000000000000000000000000000000000000000000000000000000000000001",
         "0x305cf2b1970e7258"},
        {parsed<f32>, "f32", "16777217", "0x4b800000"},
        {parsed<f32>, "f32", "3.4028235e38", "0x7f7fffff"},
        {parsed<f32>, "f32", "3.40282356e38", "0x7f7fffff"},  // just below the midpoint to 2^128
        {parsed<f32>, "f32", "3.4028236e38", "0x7f800000"},
        {parsed<f32>, "f32", "3.5e38", "0x7f800000"},
        {parsed<f32>, "f32", "1e-45", "0x1"},
        {parsed<f32>, "f32", "7e-46", "0x0"},
        {parsed<f32>, "f32", "0.1", "0x3dcccccd"},
        {parsed<f16>, "f16", "65504", "0x7bff"},
        {parsed<f16>, "f16", "65519.99", "0x7bff"},
        {parsed<f16>, "f16", "65520", "0x7c00"},
        {parsed<f16>, "f16", "5.96e-8", "0x1"},
        {parsed<f16>, "f16", "2.98e-8", "0x0"},
        {parsed<f16>, "f16", "2.9802322387695312e-8", "0x0"},  // exactly half the smallest subnormal
        {parsed<f16>, "f16", "2.9802322387695313e-8", "0x1"},
        {parsed<f16>, "f16", "6.1035156e-5", "0x400"},
        {parsed<f16>, "f16", "1", "0x3c00"},
        {parsed<f16>, "f16", "0.1", "0x2e66"},
        {parsed<f16>, "f16", "2049", "0x6800"},  // tie to even
        {parsed<f16>, "f16", "2051", "0x6802"},
        {parsed<f16>, "f16", "1e5", "0x7c00"},
        {parsed<f16>, "f16", "-1e-9", "0x8000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.text), c.want) << c.width << " \"" << c.text << '"';
}

// Exact decimals of binary fractions: m × 2^e as digits d1 d2 … (no
// trailing zeros) and k, the value being 0.d1d2… × 10^k.
struct Decimal {
    std::string digits;
    int k;
};

Decimal exact_decimal(u64 m, int e) {
    std::vector<u32> limbs;  // base 10^9, least significant first
    for (u64 x = m; x != 0; x /= 1000000000) limbs.push_back(static_cast<u32>(x % 1000000000));
    auto mul = [&](u32 f) {
        u64 carry = 0;
        for (u32& l : limbs) {
            u64 t = static_cast<u64>(l) * f + carry;
            l = static_cast<u32>(t % 1000000000);
            carry = t / 1000000000;
        }
        while (carry != 0) {
            limbs.push_back(static_cast<u32>(carry % 1000000000));
            carry /= 1000000000;
        }
    };
    for (int i = 0; i < (e >= 0 ? e : -e); i++) mul(e >= 0 ? 2 : 5);
    std::string s = std::to_string(limbs.back());
    for (usize i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        s += std::string(9 - part.size(), '0') + part;
    }
    int k = static_cast<int>(s.size()) + (e >= 0 ? 0 : e);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    return {s, k};
}

// "d.ddde(k-1)"
std::string sci(const Decimal& d) { return d.digits.substr(0, 1) + "." + d.digits.substr(1) + "e" + std::to_string(d.k - 1); }

// The exact midpoint between the positive float of `bits` and the next one up.
template <class F>
Decimal midpoint(u64 bits) {
    constexpr int B = W<F>::B;
    u64 mant = bits & ((u64{1} << B) - 1);
    int be = static_cast<int>(bits >> B);
    u64 sig = be == 0 ? mant : mant | (u64{1} << B);
    int e = (be == 0 ? 1 : be) - W<F>::BIAS - B;
    return exact_decimal(2 * sig + 1, e - 1);
}

template <class F>
u64 parse_bits(const std::string& s) {
    auto r = parse<F>(s);
    EXPECT_TRUE(r.is_ok()) << s;
    return r.is_ok() ? W<F>::bits(r.value()) : ~u64{0};
}

// The midpoint exactly rounds to the even neighbour; a nonzero digit far
// beyond it breaks the tie upwards; one unit below the last digit rounds down.
template <class F>
void check_halfway(u64 bits, const char* width) {
    Decimal mid = midpoint<F>(bits);
    u64 even = (bits & 1) == 0 ? bits : bits + 1;
    std::string below = mid.digits;
    usize i = below.size() - 1;  // the last digit of an odd midpoint is 5
    below[i] = static_cast<char>(below[i] - 1);
    SCOPED_TRACE(std::string(width) + " " + std::to_string(bits) + " (" + std::to_string(mid.digits.size()) + " digits)");
    EXPECT_EQ(parse_bits<F>(sci(mid)), even);
    EXPECT_EQ(parse_bits<F>(sci({mid.digits + "0001", mid.k})), bits + 1);
    EXPECT_EQ(parse_bits<F>(sci({mid.digits + std::string(800, '0') + "1", mid.k})), bits + 1);
    EXPECT_EQ(parse_bits<F>(sci({below + "9999", mid.k})), bits);
    EXPECT_EQ(parse_bits<F>(sci({below + std::string(800, '9'), mid.k})), bits);
}

TEST(Dec2flt, ExactHalfwayValues) {
    // Midpoints near the smallest normal f64 have 768 significant digits,
    // the whole buffer; beyond it only the dropped-digit flag can break the
    // tie.
    EXPECT_EQ(midpoint<f64>(0x000ffffffffffffe).digits.size(), 768u);
    EXPECT_EQ(midpoint<f64>(0x0010000000000000).digits.size(), 768u);
    for (u64 b : {u64{0}, u64{1}, u64{0x000ffffffffffffe}, u64{0x000fffffffffffff}, u64{0x0010000000000000},
                  u64{0x3fefffffffffffff}, u64{0x3ff0000000000000}, u64{0x4340000000000000}, u64{0x7feffffffffffffe}})
        check_halfway<f64>(b, "f64");
    for (u64 b : {u64{0}, u64{0x7ffffe}, u64{0x7fffff}, u64{0x3f800000}, u64{0x7f7ffffe}}) check_halfway<f32>(b, "f32");
    // Every half-precision midpoint, subnormal ones included.
    for (u64 b = 0; b < 0x7bff; b++) check_halfway<f16>(b, "f16");
    // The midpoint above the largest finite value rounds to infinity.
    EXPECT_EQ(parse_bits<f64>(sci(midpoint<f64>(0x7fefffffffffffff))), 0x7ff0000000000000u);
    EXPECT_EQ(parse_bits<f16>(sci(midpoint<f16>(0x7bff))), 0x7c00u);
}

// A midpoint of exactly 768 significant digits: its last digit is the last
// one the buffer holds, and one more nonzero digit falls outside it.
TEST(Dec2flt, TieAtTheBufferEdge) {
    Decimal mid = midpoint<f64>(0x000ffffffffffffe);
    std::string at768 = "0." + mid.digits + "e" + std::to_string(mid.k);
    EXPECT_EQ(parse_bits<f64>(at768), 0x000ffffffffffffeu);
    EXPECT_EQ(parse_bits<f64>("0." + mid.digits + "0001e" + std::to_string(mid.k)), 0x000fffffffffffffu);
    // The same digits spread over integer and fraction parts, and behind
    // leading zeros.
    std::string moved = mid.digits.substr(0, 300) + "." + mid.digits.substr(300) + "e" + std::to_string(mid.k - 300);
    EXPECT_EQ(parse_bits<f64>(moved), 0x000ffffffffffffeu);
    EXPECT_EQ(parse_bits<f64>("0.000" + mid.digits + "1e" + std::to_string(mid.k + 3)), 0x000fffffffffffffu);
}

// Random halfway and near-halfway texts of f64 and f32 agree with
// std::from_chars, and the exact ones go to the even neighbour.
template <class F>
void halfway_differential(std::mt19937_64& rng, usize n, const char* width) {
    using Bits = typename W<F>::Bits;
    constexpr u64 MAX_FINITE = (((u64{1} << W<F>::EXPBITS) - 1) << W<F>::B) - 1;
    for (usize i = 0; i < n; i++) {
        u64 bits = rng() % MAX_FINITE;
        if (i % 4 == 0) bits = rng() % (u64{1} << W<F>::B);  // subnormals need the most digits
        Decimal mid = midpoint<F>(bits);
        std::string text;
        switch (i % 3) {
            case 0: text = sci(mid); break;
            case 1: text = sci({mid.digits + std::to_string(rng() % 9 + 1), mid.k}); break;
            default: {
                std::string d = mid.digits;
                d.back() = static_cast<char>(d.back() - 1);  // nonzero: trailing zeros are stripped
                text = sci({d + "9999999999", mid.k});
            }
        }
        F want{};
        auto r = std::from_chars(text.data(), text.data() + text.size(), want);
        ASSERT_EQ(r.ec, std::errc()) << text;
        ASSERT_EQ(parse_bits<F>(text), static_cast<u64>(__builtin_bit_cast(Bits, want))) << width << " " << text;
    }
}

TEST(Dec2flt, HalfwayAgreesWithFromChars) {
    std::mt19937_64 rng(0x68616c66);
    halfway_differential<f64>(rng, rounds(3000), "f64");
    halfway_differential<f32>(rng, rounds(3000), "f32");
}

// A random decimal text: 1 to 30 significant digits, the point anywhere
// (or absent), leading and trailing zeros, and an exponent that reaches
// beyond the width's range on both sides.
std::string random_decimal(std::mt19937_64& rng, int max_exp) {
    std::string digits;
    usize n = 1 + rng() % 30;
    for (usize i = 0; i < n; i++) digits += static_cast<char>('0' + rng() % 10);
    if (rng() % 4 == 0) digits = std::string(rng() % 5, '0') + digits;
    if (rng() % 4 == 0) digits += std::string(rng() % 5, '0');
    std::string s;
    usize point = rng() % (digits.size() + 2);
    if (point <= digits.size() && rng() % 3 != 0) s = digits.substr(0, point) + "." + digits.substr(point);
    else s = digits;
    if (s == ".") s = "0.";
    if (rng() % 5 != 0) {
        int e = static_cast<int>(rng() % (2 * max_exp + 1)) - max_exp;
        s += (rng() % 2 ? "e" : "E") + std::string(e >= 0 && rng() % 2 ? "+" : "") + std::to_string(e);
    }
    return s;
}

// The grammar's answer where from_chars reports a value beyond the range:
// zero for a zero text or a negative exponent, else infinity, with the sign.
template <class F>
F beyond_range(const std::string& t) {
    usize e = t.find_first_of("eE");
    bool tiny = e != std::string::npos && t.find('-', e) != std::string::npos;
    bool zero = t.find_first_of("123456789") > (e == std::string::npos ? t.size() : e);
    F v = tiny || zero ? F(0) : F(INFINITY);
    return t[0] == '-' ? -v : v;
}

template <class F>
void from_chars_differential(std::mt19937_64& rng, usize n, int max_exp, const char* width) {
    using Bits = typename W<F>::Bits;
    for (usize i = 0; i < n; i++) {
        std::string s = random_decimal(rng, max_exp);
        F want{};
        auto r = std::from_chars(s.data(), s.data() + s.size(), want);
        ASSERT_TRUE(r.ptr == s.data() + s.size()) << s;  // out of range still consumes the text
        // from_chars reports out-of-range results without storing them.
        if (r.ec == std::errc::result_out_of_range) want = beyond_range<F>(s);
        ASSERT_EQ(parse_bits<F>(s), static_cast<u64>(__builtin_bit_cast(Bits, want))) << width << " " << s;
    }
}

TEST(Dec2flt, AgreesWithFromChars) {
    std::mt19937_64 rng(20261226);
    from_chars_differential<f64>(rng, rounds(300000), 360, "f64");
    from_chars_differential<f32>(rng, rounds(100000), 60, "f32");
}

// f16 against an exact oracle: the half-precision midpoints are exact in
// f64, so the correctly rounded f64 of the text decides the side of each
// midpoint, and an exact comparison of digits settles the equal case.
int compare(const std::string& text, const Decimal& b) {
    // The text as 0.D × 10^k.
    std::string t = text;
    int exp = 0;
    if (usize e = t.find_first_of("eE"); e != std::string::npos) {
        exp = std::stoi(t.substr(e + 1));
        t.resize(e);
    }
    usize point = t.find('.');
    std::string digits = t;
    int k = static_cast<int>(t.size());
    if (point != std::string::npos) {
        digits.erase(point, 1);
        k = static_cast<int>(point);
    }
    usize nz = digits.find_first_not_of('0');
    if (nz == std::string::npos) return -1;  // zero is below every midpoint
    digits.erase(0, nz);
    k = k - static_cast<int>(nz) + exp;
    if (k != b.k) return k < b.k ? -1 : 1;
    usize len = std::max(digits.size(), b.digits.size());
    digits.resize(len, '0');
    std::string bd = b.digits;
    bd.resize(len, '0');
    return digits < bd ? -1 : digits > bd ? 1 : 0;
}

// The midpoint above the half-precision pattern `lower`, as an f64.
f64 f16_midpoint(u16 lower) {
    int e = (lower >> 10) & 31;
    f64 sig = (lower & 0x3ff) + (e == 0 ? 0 : 1024);
    return std::ldexp(2 * sig + 1, (e == 0 ? 1 : e) - 26);
}

TEST(Dec2flt, HalfPrecisionAgreesWithExactOracle) {
    std::mt19937_64 rng(16);
    for (usize i = 0, n = rounds(100000); i < n; i++) {
        std::string s = random_decimal(rng, 12);
        u64 got = parse_bits<f16>(s);
        ASSERT_LE(got, 0x7c00u) << s;
        f64 x;
        std::from_chars(s.data(), s.data() + s.size(), x);
        // The text lies between the midpoints below and above the result;
        // on one of them only when the result is the even neighbour.
        const bool even = (got & 1) == 0;
        if (got > 0) {
            u16 lower = static_cast<u16>(got - 1);
            f64 m = f16_midpoint(lower);
            int c = x < m ? -1 : x > m ? 1 : compare(s, midpoint<f16>(lower));
            ASSERT_TRUE(c > 0 || (c == 0 && even)) << s << " gave " << got;
        }
        if (got < 0x7c00) {
            f64 m = f16_midpoint(static_cast<u16>(got));
            int c = x < m ? -1 : x > m ? 1 : compare(s, midpoint<f16>(got));
            ASSERT_TRUE(c < 0 || (c == 0 && even)) << s << " gave " << got;
        }
    }
}

// Parsing the library's own shortest Display gives back the same bits.
template <class F>
void round_trip(F v, const char* width) {
    std::string s = fmt_test::render(core::fmt::format_args<"{}">(v));
    ASSERT_EQ(parse_bits<F>(s), static_cast<u64>(W<F>::bits(v))) << width << " " << s;
}

TEST(Dec2flt, RoundTripsShortestDisplay) {
    std::mt19937_64 rng(0x726f756e64);
    for (usize i = 0, n = rounds(200000); i < n; i++) {
        u64 b = rng();
        f64 v = __builtin_bit_cast(f64, b);
        if (v == v) round_trip(v, "f64");
        f32 w = __builtin_bit_cast(f32, static_cast<u32>(b >> 17));
        if (w == w) round_trip(w, "f32");
    }
    for (u32 b = 0; b < 0x10000; b++)
        if ((b & 0x7c00) != 0x7c00 || (b & 0x3ff) == 0) round_trip(f16{static_cast<u16>(b)}, "f16");
}

// Random bytes of every kind, for every width: never a crash or a read
// past the text (the sanitizer build watches), and the same accept/reject
// answer and value as std::from_chars for f64 and f32 under the grammar.
const char kAlphabet[] = "0123456789012345678901234567890123456789..eE+-infINFtyTYaAnN _x\x80\xff";

std::string random_bytes(std::mt19937_64& rng) {
    usize len = rng() % 8 == 0 ? rng() % 1200 : rng() % 24;
    std::string s;
    for (usize i = 0; i < len; i++)
        s += rng() % 16 == 0 ? static_cast<char>(rng()) : kAlphabet[rng() % (sizeof kAlphabet - 1)];
    return s;
}

// What the grammar says: the f64/f32 value, or false for an invalid text.
template <class F>
bool oracle(const std::string& s, F& v) {
    usize i = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (s.size() == i || s[i] == '+' || s[i] == '-') return false;  // one sign, then something
    if (s.find('(') != std::string::npos) return false;              // from_chars takes "nan(...)"
    std::string t = s[0] == '+' ? s.substr(1) : s;                   // from_chars takes no '+'
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ptr != t.data() + t.size()) return false;
    if (r.ec == std::errc::result_out_of_range) v = beyond_range<F>(t);
    else if (r.ec != std::errc()) return false;
    return true;
}

template <class F>
void fuzz_one(const std::string& s) {
    using Bits = typename W<F>::Bits;
    auto r = parse<F>(s);
    F want{};
    bool valid = oracle<F>(s, want);
    ASSERT_EQ(r.is_ok(), valid) << '"' << s << '"';
    if (!valid) {
        ASSERT_EQ(r.error().kind, s.empty() ? ParseFloatKind::Empty : ParseFloatKind::Invalid);
        return;
    }
    Bits got = W<F>::bits(r.value());
    if (want != want) ASSERT_TRUE(r.value() != r.value()) << s;
    else ASSERT_EQ(got, __builtin_bit_cast(Bits, want)) << '"' << s << '"';
}

TEST(Dec2flt, RandomBytesEveryWidth) {
    std::mt19937_64 rng(0x66757a7a);
    for (usize i = 0, n = rounds(100000); i < n; i++) {
        std::string s = random_bytes(rng);
        fuzz_one<f64>(s);
        fuzz_one<f32>(s);
        auto h = parse<f16>(s);  // no oracle: the f32 answer must agree on validity
        ASSERT_EQ(h.is_ok(), parse<f32>(s).is_ok()) << s;
    }
}

}  // namespace
