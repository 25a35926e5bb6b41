// DisplayBuffer: every write goes in whole or not at all.
#include <core/net/display_buffer.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>

namespace {

using core::net::display_buffer::DisplayBuffer;

std::string text(const DisplayBuffer<15>& b) { return std::string(b.as_str().c_ptr(), b.as_str().len); }

TEST(DisplayBuffer, AllOrNothing) {
    DisplayBuffer<15> b;
    EXPECT_FALSE(b.write_str("0123456789"));
    EXPECT_TRUE(b.write_str("abcdef"));  // would pass the end
    EXPECT_EQ(text(b), "0123456789");
    EXPECT_FALSE(b.write_str("abcde"));  // exactly full
    EXPECT_TRUE(b.write_char('x'));      // a 16th byte
    EXPECT_EQ(text(b), "0123456789abcde");

    DisplayBuffer<15> c;
    EXPECT_FALSE(c.write_str("0123456789abc"));
    EXPECT_TRUE(c.write_char(0x20AC));  // 3 bytes into 2 free ones
    EXPECT_FALSE(c.write_char(0xE9));   // 2 bytes fit
    EXPECT_EQ(text(c), "0123456789abc\xC3\xA9");

    DisplayBuffer<15> d;
    EXPECT_FALSE(d.write_fmt(core::fmt::format_args<"{}-{}">(12u, 34u)));
    EXPECT_EQ(text(d), "12-34");
    EXPECT_TRUE(d.write_fmt(core::fmt::format_args<"{}">(1234567890123u)));
}

}  // namespace
