// The big-integer digit generator on the largest finite double.
#include <core/num/imp/flt2dec/strategy/dragon.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/num/imp/flt2dec.hpp>

namespace {

namespace flt2dec = core::num::imp::flt2dec;
namespace dragon = flt2dec::strategy::dragon;

TEST(Dragon, ShortestOfTheLargestFinite) {
    // A shortest f64 form needs at most 17 significant digits, and this value needs all 17, so the
    // result fills the buffer.
    u8 buf[17];
    flt2dec::Digits d = dragon::format_shortest(flt2dec::decoder::decode(1.7976931348623157e308).full.finite, {buf, 17});
    // The exponent places the point before the first digit: 0.17976931348623157 × 10^309 is
    // 1.7976931348623157e308.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.digits.ptr), d.digits.len) + "@" + std::to_string(d.exp),
              "17976931348623157@309");
}

}  // namespace
