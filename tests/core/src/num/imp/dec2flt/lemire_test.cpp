// The Eisel-Lemire step on its own: the range cut-offs, exact ties in the
// normal range, and the cases it must leave to the decimal buffer.
#include <core/num/imp/dec2flt/lemire.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace lemire = core::num::imp::dec2flt::lemire;

template <class F>
std::string run(i64 q, u64 w) {
    lemire::BiasedFloat r = lemire::compute_float<F>(q, w);
    if (r.biased_exp == lemire::UNDECIDED) return "undecided";
    return std::to_string(r.mantissa) + "p" + std::to_string(r.biased_exp);
}

TEST(Lemire, ComputeFloat) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {run<f64>(0, 0), "0p0"},
        {run<f64>(-343, 1), "0p0"},
        {run<f64>(309, 1), "0p2047"},
        {run<f64>(0, 1), "0p1023"},
        {run<f64>(-324, 5), "1p0"},                    // the smallest subnormal
        {run<f64>(0, 9007199254740993), "0p1076"},     // 2^53 + 1: tie, down to even
        {run<f64>(0, 9007199254740995), "2p1076"},     // 2^53 + 3: tie, up to even
        {run<f64>(-324, 22250738585072014), "0p1"},    // the smallest normal
        {run<f64>(292, 17976931348623159), "0p2047"},  // rounds past the largest finite value
        {run<f32>(-65, 1), "0p0"},
        {run<f32>(39, 1), "0p255"},
        {run<f32>(0, 16777217), "0p151"},
        {run<f16>(-28, 9), "0p0"},
        {run<f16>(5, 1), "0p31"},
        {run<f16>(0, 65504), "1023p30"},
        {run<f16>(0, 65520), "0p31"},
        {run<f16>(0, 2049), "0p26"},  // 2^11 + 1: tie, down to even
        // Exactly half the smallest half-precision subnormal, and three
        // halves of it: the even-rounding rule covers only the normal
        // range, so these go to the decimal buffer.
        {run<f16>(-25, 298023223876953125), "undecided"},
        {run<f16>(-25, 894069671630859375), "undecided"},
        // Just above it is decided.
        {run<f16>(-25, 298023223876953126), "1p0"},
    };
    for (usize i = 0; i < sizeof cases / sizeof cases[0]; i++) EXPECT_EQ(cases[i].got, cases[i].want) << "row " << i;
}

}  // namespace
