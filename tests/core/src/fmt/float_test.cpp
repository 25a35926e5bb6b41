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

#include <core/fmt/builder.hpp>

#include "sink.hpp"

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
    for (auto& c : cases) EXPECT_EQ(c.got, c.want);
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
