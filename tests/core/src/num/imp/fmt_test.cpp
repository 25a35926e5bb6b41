// Formatted parts: their total length (saturating) and their write into a
// byte buffer, which refuses a buffer too small.
#include <core/num/imp/fmt.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using core::Str;
using core::num::imp::fmt::Formatted;
using core::num::imp::fmt::Part;

TEST(FormattedParts, LenAndWrite) {
    const u8 e[] = {'e', '3'};
    Part p[] = {Part::decimal(12345), Part::zero_run(2), Part::byte_run(e, 2)};
    Formatted n{Str("+", 1), {p, 3}};
    EXPECT_EQ(n.len(), 10u);
    u8 buf[10];
    auto w = n.write(core::SliceMut<u8>{buf, 10});
    ASSERT_TRUE(w.is_some());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), *w), "+1234500e3");
    EXPECT_TRUE(n.write(core::SliceMut<u8>{buf, 9}).is_none());

    Part huge[] = {Part::zero_run(~usize{0}), Part::zero_run(5)};
    EXPECT_EQ((Formatted{Str("-", 1), {huge, 2}}.len()), ~usize{0});
}

}  // namespace
