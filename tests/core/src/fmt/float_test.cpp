// Float forms: a table of known texts, then differential checks of the
// shortest and exact digits against the C library on random bit patterns.
#include <core/fmt/float.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::fmt::format_args;
using fmt_test::render;

namespace {

struct Case {
    std::string got, want;
};

TEST(Float, KnownTexts) {
    const f64 min_sub = std::numeric_limits<f64>::denorm_min();
    Case cases[] = {
        {render(format_args<"{}|{:?}|{}|{}">(1.0, 1.0, 0.1, 1e21)), "1|1.0|0.1|1000000000000000000000"},
        {render(format_args<"{:?}|{:?}|{:?}|{:?}">(1e16, 9999999999999998.0, 0.0001, 0.00001)),
         "1e16|9999999999999998.0|0.0001|1e-5"},
        {render(format_args<"{:?}|{:?}|{}|{:+}">(0.0, -0.0, -0.0, 0.0)), "0.0|-0.0|-0|+0"},
        {render(format_args<"{}|{:?}|{:e}|{:+}|{:.3}">(-NAN, NAN, NAN, NAN, NAN)), "NaN|NaN|NaN|NaN|NaN"},
        {render(format_args<"{}|{}|{:+}|{:E}">(INFINITY, -INFINITY, INFINITY, -INFINITY)), "inf|-inf|+inf|-inf"},
        {render(format_args<"{:e}|{:e}|{:e}|{:.2e}|{:.2e}">(1234.5, 1.0, 0.00012, 1.0, 0.0)),
         "1.2345e3|1e0|1.2e-4|1.00e0|0.00e0"},
        {render(format_args<"{:E}|{:E}|{:e}">(1e-7, 0.0, 1e300)), "1E-7|0E0|1e300"},
        {render(format_args<"{:.3}|{:.3}|{:.3}|{:.0}">(0.1, 0.0004, -0.0004, 0.5)), "0.100|0.000|-0.000|0"},
        {render(format_args<"{:.1?}|{:.2}|{:.2}|{:.0}|{:.0}">(1e20, 0.125, 0.375, 1.5, 2.5)),
         "100000000000000000000.0|0.12|0.38|2|2"},
        {render(format_args<"{:.3}|{:.1}|{:.5}">(0.0005, 9.96, 1.0)), "0.001|10.0|1.00000"},
        {render(format_args<"{}">(min_sub)), "0." + std::string(323, '0') + "5"},
        {render(format_args<"{:?}|{:e}">(min_sub, min_sub)), "5e-324|5e-324"},
        {render(format_args<"{:?}|{:?}">(1.7976931348623157e308, 2.2250738585072014e-308)),
         "1.7976931348623157e308|2.2250738585072014e-308"},
        {render(format_args<"{}">(1.7976931348623157e308)), "17976931348623157" + std::string(292, '0')},
        {render(format_args<"{:?}|{}|{:?}|{:e}">(0.3, 123.456, 5e-324 * 3, 1e23)), "0.3|123.456|1.5e-323|1e23"},
        // width, fill, alignment, sign and zero padding act on the whole number
        {render(format_args<"[{:8.2}|{:<8}|{:^9?}|{:*>7}]">(3.14159, 2.5, 1.0, -1.5)),
         "[    3.14|2.5     |   1.0   |***-1.5]"},
        {render(format_args<"[{:08.2}|{:+08}|{:08e}|{:05}]">(-3.14159, 2.5, 1500.0, INFINITY)),
         "[-0003.14|+00002.5|0001.5e3|00inf]"},
        {render(format_args<"[{:x<+8?}|{:+.1e}]">(0.5, 0.0)), "[+0.5xxxx|+0.0e0]"},
        // f32 uses its own width for the shortest digits and the Debug thresholds
        {render(format_args<"{}|{:?}|{:?}|{:?}">(0.1f, 1e16f, 9.999999e15f, 1e-4f)), "0.1|1e16|9999999000000000.0|0.0001"},
        {render(format_args<"{:?}|{}|{:e}">(3.4028235e38f, 16777216.0f, 1e-45f)), "3.4028235e38|16777216|1e-45"},
        {render(format_args<"{:?}|{:.10}">(9.9999e-5f, 0.1f)), "9.9999e-5|0.1000000015"},
        // f16 as its bit pattern
        {render(format_args<"{:?}|{}|{:?}|{:?}">(f16{0x7BFF}, f16{0x3C00}, f16{0x7C00}, f16{0xFC00})),
         "65500.0|1|inf|-inf"},
        {render(format_args<"{:?}|{:?}|{:e}|{:?}">(f16{0x068E}, f16{0x068D}, f16{0x0001}, f16{0x7E00})),
         "0.0001|9.996e-5|6e-8|NaN"},
        {render(format_args<"{:.20}|{:?}">(f16{0x0001}, f16{0x3555})), "0.00000005960464477539|0.3333"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

TEST(Float, PrecisionBeyondDigits) {
    // Long precisions are zero runs, not digits in a buffer.
    EXPECT_EQ(render(format_args<"{:.1100}">(1.0)), "1." + std::string(1100, '0'));
    std::string s = render(format_args<"{:.1080}">(std::numeric_limits<f64>::denorm_min()));
    char ref[1200];
    std::snprintf(ref, sizeof ref, "%.1080f", std::numeric_limits<f64>::denorm_min());
    EXPECT_EQ(s, ref);
    EXPECT_EQ(render(format_args<"{:.3e}">(1.0)), "1.000e0");
    std::snprintf(ref, sizeof ref, "%.900e", 0.1);
    std::string want = ref;
    want.replace(want.find("e-01"), 4, "e-1");
    EXPECT_EQ(render(format_args<"{:.900e}">(0.1)), want);
}

TEST(Float, SinkFailureIsPassedBack) {
    fmt_test::Sink s;
    s.fail_at = 1;  // the sign goes through, the digits fail
    EXPECT_TRUE(fmt_test::write(s, format_args<"{}">(-2.5)));
    EXPECT_EQ(s.text, "-");
}

// Keeps every write_str as its own piece; can fail at a given call.
struct PieceSink {
    std::vector<std::string> pieces;
    int fail_at = -1;
    bool write_str(core::Str s) {
        if (static_cast<int>(pieces.size()) == fail_at) return true;
        pieces.emplace_back(s.c_ptr(), s.len);
        return false;
    }
};

struct Written {
    std::vector<std::string> pieces;
    bool failed;
};

Written write_pieces(core::fmt::Arguments args, int fail_at = -1) {
    PieceSink s;
    s.fail_at = fail_at;
    bool failed = core::fmt::write(&s, &core::fmt::write_vtable<PieceSink>, args);
    return {s.pieces, failed};
}

// Fails the request at each of its calls in turn: each time the walk
// reports failure with exactly the pieces before that call written.
void expect_stops_at_each_call(core::fmt::Arguments args) {
    Written whole = write_pieces(args);
    ASSERT_FALSE(whole.failed);
    for (usize at = 0; at < whole.pieces.size(); at++) {
        Written cut = write_pieces(args, static_cast<int>(at));
        EXPECT_TRUE(cut.failed) << "failing call " << at;
        EXPECT_EQ(cut.pieces, std::vector<std::string>(whole.pieces.begin(), whole.pieces.begin() + at))
            << "failing call " << at;
    }
}

// Without a width the shortest forms are written as they are laid out; a
// width of 1 (never padding) goes through the padded parts. The sink sees
// the same pieces either way, and a failing call stops the writing there.
TEST(Float, ShortestPiecesWithAndWithoutWidth) {
    const f64 values[] = {1.0,    -1.0,     1234.5,  0.00012, 1e-7,  1e300, 5e-324, -2.5e-10, 1.7976931348623157e308,
                          7e22,   123.456,  0.1,     -0.5,    1e-100, 1e16, 4.2e17, 65536.0,  9.5367431640625e-7};
    for (f64 v : values) {
        SCOPED_TRACE(testing::Message() << "value " << v);
        EXPECT_EQ(write_pieces(format_args<"{}">(v)).pieces, write_pieces(format_args<"{:1}">(v)).pieces);
        EXPECT_EQ(write_pieces(format_args<"{:+?}">(v)).pieces, write_pieces(format_args<"{:+1?}">(v)).pieces);
        EXPECT_EQ(write_pieces(format_args<"{:e}">(v)).pieces, write_pieces(format_args<"{:1e}">(v)).pieces);
        EXPECT_EQ(write_pieces(format_args<"{:+E}">(v)).pieces, write_pieces(format_args<"{:+1E}">(v)).pieces);
        expect_stops_at_each_call(format_args<"{:?}">(v));
        expect_stops_at_each_call(format_args<"{:e}">(v));
    }
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(write_pieces(format_args<"{:e}">(-1234.5)).pieces, (Pieces{"-", "1", ".", "2345", "e", "3"}));
    EXPECT_EQ(write_pieces(format_args<"{:E}">(5e-324)).pieces, (Pieces{"5", "E-", "324"}));
    EXPECT_EQ(write_pieces(format_args<"{}">(-0.00012)).pieces, (Pieces{"-", "0.", "000", "12"}));
    EXPECT_EQ(write_pieces(format_args<"{:?}">(100.0)).pieces, (Pieces{"1", "00", ".", "0"}));
    EXPECT_EQ(write_pieces(format_args<"{}">(1e130)).pieces,
              (Pieces{"1", std::string(64, '0'), std::string(64, '0'), std::string(2, '0')}));
}

// Shortest digits from our Display in exponent form ("d.ddde-5").
std::string shortest_exp(f64 v) { return render(format_args<"{:e}">(v)); }

// The differential runs below take a million values together on every
// build; KELM_FLOAT_ROUNDS=N runs N values in each instead (10^7 by hand).
int rounds(int suite) {
    const char* e = std::getenv("KELM_FLOAT_ROUNDS");
    return e != nullptr ? std::atoi(e) : suite;
}

// The C library's shortest text rounds exact ties to even; ours rounds
// them up. Both must have the same digit count and read back exactly.
TEST(Float, ShortestDifferential) {
    std::mt19937_64 rng(20261221);
    for (int i = 0, n = rounds(600000); i < n; i++) {
        u64 bits = rng();
        f64 v;
        std::memcpy(&v, &bits, 8);
        if (!std::isfinite(v)) continue;
        std::string ours = shortest_exp(v);
        f64 back = std::strtod(ours.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&back, &v, 8), 0) << ours << " bits " << std::hex << bits;
        char ref[64];
        auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::scientific);
        std::string theirs(ref, r.ptr);
        auto digits = [](const std::string& t) {
            usize n = 0;
            for (char c : t.substr(0, t.find_first_of("eE")))
                if (c >= '0' && c <= '9') n++;
            return n;
        };
        if (v != 0) ASSERT_EQ(digits(ours), digits(theirs)) << ours << " vs " << theirs;
    }
}

TEST(Float, ShortestDifferentialF32) {
    std::mt19937 rng(7);
    for (int i = 0, n = rounds(300000); i < n; i++) {
        u32 bits = static_cast<u32>(rng());
        f32 v;
        std::memcpy(&v, &bits, 4);
        if (!std::isfinite(v)) continue;
        std::string ours = render(format_args<"{:e}">(v));
        f32 back = std::strtof(ours.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&back, &v, 4), 0) << ours;
        char ref[64];
        auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::scientific);
        std::string theirs(ref, r.ptr);
        ASSERT_EQ(ours.find('e'), theirs.find('e') == std::string::npos ? ours.find('e') : theirs.find('e'))
            << ours << " vs " << theirs;
    }
}

// Exact digits are correctly rounded (ties to even), exactly like printf.
TEST(Float, ExactDifferential) {
    std::mt19937_64 rng(42);
    for (int i = 0, n = rounds(100000); i < n; i++) {
        u64 bits = rng();
        f64 v;
        std::memcpy(&v, &bits, 8);
        if (!std::isfinite(v)) continue;
        u16 p = static_cast<u16>(rng() % 40);
        char ref[2000];
        std::snprintf(ref, sizeof ref, "%.*e", p, v);
        std::string want = ref;
        // "e+05" / "e-05" become "e5" / "e-5"
        usize e = want.find('e');
        std::string mant = want.substr(0, e);
        int ex = std::atoi(want.c_str() + e + 1);
        want = mant + "e" + std::to_string(ex);
        core::fmt::FormattingOptions o{core::fmt::DEFAULT_OPTIONS | core::fmt::OPT_HAS_PRECISION, 0, p};
        ASSERT_EQ(fmt_test::run(&core::fmt::LowerExp<f64>::fmt, &v, o), want);
        // Decimal notation for values whose text stays short.
        if (std::fabs(v) < 1e30) {
            std::snprintf(ref, sizeof ref, "%.*f", p, v);
            ASSERT_EQ(fmt_test::run(&core::fmt::Display<f64>::fmt, &v, o), std::string(ref)) << p;
        }
    }
}

}  // namespace

namespace {

// A scientific text "d.ddde±x" as its significant digits and the exponent
// of its first digit.
struct Sci {
    std::string digits;
    int exp;
};
Sci sci(const std::string& t) {
    usize e = t.find_first_of("eE");
    Sci s{"", std::atoi(t.c_str() + e + 1)};
    for (usize i = 0; i < e; i++)
        if (t[i] >= '0' && t[i] <= '9') s.digits += t[i];
    while (s.digits.size() > 1 && s.digits.back() == '0') s.digits.pop_back();
    return s;
}

// The digits one unit in the last place above `d` (with a carry-out the
// exponent rises).
Sci next_up(Sci d) {
    usize i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) return Sci{"1", d.exp + 1};
    d.digits[i - 1]++;
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// The shortest digits must be the nearest ones that read back (the C++
// library's choice); where the value lies exactly halfway between two
// nearest candidates ours takes the upper one, the C++ library the even one.
std::string exact_expansion(f64 v);
::testing::AssertionResult nearest_shortest(const std::string& ours, const std::string& theirs, f64 v) {
    Sci a = sci(ours), b = sci(theirs);
    if (a.digits == b.digits && a.exp == b.exp) return ::testing::AssertionSuccess();
    std::string exact = exact_expansion(v);
    Sci up = next_up(b), x = sci(exact);
    Sci half{b.digits + "5", b.exp};
    if (up.digits == a.digits && up.exp == a.exp && x.digits == half.digits && x.exp == half.exp)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ours " << ours << ", nearest " << theirs << ", exact " << exact;
}

// The exact decimal expansion (the C library prints it exactly).
std::string exact_expansion(f64 v) {
    char buf[1200];
    std::snprintf(buf, sizeof buf, "%.1100e", v);
    return buf;
}

std::string std_shortest(f64 v) {
    char ref[64];
    auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::scientific);
    return std::string(ref, r.ptr);
}
std::string std_shortest(f32 v) {
    char ref[64];
    auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::scientific);
    return std::string(ref, r.ptr);
}

TEST(Float, ShortestIsNearestF64) {
    std::mt19937_64 rng(20261226);
    // Random patterns, plus powers of two (asymmetric intervals) and small
    // integers times powers of two (where exact ties occur).
    std::vector<f64> values;
    for (int i = 0; i < 200000; i++) {
        u64 bits = rng();
        f64 v;
        std::memcpy(&v, &bits, 8);
        if (std::isfinite(v) && v != 0) values.push_back(std::fabs(v));
    }
    for (int e = -1074; e <= 1023; e++) values.push_back(std::ldexp(1.0, e));
    for (int m = 1; m < 2000; m++)
        for (int e = -60; e <= 80; e += 7) values.push_back(std::ldexp(static_cast<f64>(m), e));
    for (f64 v : values) {
        std::string ours = render(format_args<"{:e}">(v));
        ASSERT_TRUE(nearest_shortest(ours, std_shortest(v), v)) << ours << " against " << std_shortest(v);
    }
}

TEST(Float, ShortestIsNearestF32) {
    std::mt19937 rng(26);
    std::vector<f32> values;
    for (int i = 0; i < 200000; i++) {
        u32 bits = static_cast<u32>(rng());
        f32 v;
        std::memcpy(&v, &bits, 4);
        if (std::isfinite(v) && v != 0) values.push_back(std::fabs(v));
    }
    for (int e = -149; e <= 127; e++) values.push_back(std::ldexp(1.0f, e));
    for (f32 v : values) {
        std::string ours = render(format_args<"{:e}">(v));
        ASSERT_TRUE(nearest_shortest(ours, std_shortest(v), v)) << ours << " against " << std_shortest(v);
    }
}

// ---------------------------------------------------------------- f16

// The binary16 value nearest to x (finite, not negative), ties to even.
u16 to_f16(f64 x) {
    if (x == 0) return 0;
    int e2;
    std::frexp(x, &e2);  // x = f * 2^e2, f in [0.5, 1)
    int e = e2 - 1;      // x = 1.m * 2^e
    if (e < -14) return static_cast<u16>(std::nearbyint(std::ldexp(x, 24)));  // subnormal (1024 is the smallest normal)
    f64 s = std::nearbyint(std::ldexp(x, 10 - e));                            // in [1024, 2048]
    if (s == 2048) {
        s = 1024;
        e++;
    }
    if (e > 15) return 0x7C00;
    return static_cast<u16>(((e + 15) << 10) | (static_cast<u32>(s) - 1024));
}

f64 from_f16(u16 b) {
    int exp = (b >> 10) & 31, man = b & 1023;
    return exp == 0 ? std::ldexp(man, -24) : std::ldexp(man + 1024, exp - 25);
}

// The nearest shortest digits of every positive finite binary16 value, by
// brute force: for each digit count, the correctly rounded candidate and its
// two neighbours; among those that read back, the nearest (exact integer
// distances), ties going up.
TEST(Float, ShortestF16Exhaustive) {
    using u128 = unsigned __int128;
    auto pow10 = [](int n) {
        u128 p = 1;
        for (int i = 0; i < n; i++) p *= 10;
        return p;
    };
    for (u32 bits = 1; bits < 0x7C00; bits++) {
        f64 v = from_f16(static_cast<u16>(bits));
        // v * 2^24 * 10^13 and a candidate K * 10^Q on the same scale.
        u128 V = static_cast<u128>(std::ldexp(v, 24)) * pow10(13);
        std::string want;
        for (int n = 1; n <= 6 && want.empty(); n++) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*e", n - 1, v);
            Sci c = sci(buf);
            while (static_cast<int>(c.digits.size()) < n) c.digits += '0';
            long long k0 = std::atoll(c.digits.c_str());
            int q = c.exp - (n - 1);
            u128 best_d = 0;
            std::string best;
            for (long long k = k0 - 1; k <= k0 + 1; k++) {
                if (k <= 0) continue;
                std::string text = std::to_string(k) + "e" + std::to_string(q);
                if (to_f16(std::strtod(text.c_str(), nullptr)) != bits) continue;
                u128 C = static_cast<u128>(k) * pow10(q + 13) * (u128{1} << 24);
                u128 d = C > V ? C - V : V - C;
                if (best.empty() || d <= best_d) {  // equal: the upper one
                    best_d = d;
                    std::string ds = std::to_string(k);
                    best = ds.substr(0, 1) + (ds.size() > 1 ? "." + ds.substr(1) : "") + "e" +
                           std::to_string(q + static_cast<int>(ds.size()) - 1);
                }
            }
            want = best;
        }
        std::string ours = render(format_args<"{:e}">(f16{static_cast<u16>(bits)}));
        Sci a = sci(ours), w = sci(want);
        ASSERT_TRUE(a.digits == w.digits && a.exp == w.exp) << "bits " << std::hex << bits << ": " << ours << " vs " << want;
    }
}

}  // namespace
