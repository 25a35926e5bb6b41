/*
 * Checks formatted writes into a cursor over a fixed byte array. Text that does not fit is
 * reported as an error although the part that fits is kept, and a position past the end changes no
 * byte.
 */
#include <vesk/io/cursor.hpp>

#include <string>

#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

namespace {

using ::core::io::error::ErrorKind;

TEST(CursorWriteFmt, TextLongerThanTheSliceIsCut) {
    u8 buf[5] = {};
    ::vesk::io::cursor::Cursor c{buf, sizeof buf, 0};
    auto r = ::vesk::io::cursor::write_fmt(c, ::core::fmt::format_args<"{}">(::core::Str("hello world")));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::WriteZero);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
    EXPECT_EQ(c.pos, 5u);
}

TEST(CursorWriteFmt, PositionBeyondTheEndWritesNothing) {
    u8 buf[4] = {'a', 'b', 'c', 'd'};
    ::vesk::io::cursor::Cursor c{buf, sizeof buf, 9};
    EXPECT_TRUE(::vesk::io::cursor::write_fmt(c, ::core::fmt::format_args<"x">()).is_err());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
    ::vesk::io::cursor::Cursor ok{buf, sizeof buf, 1};
    // Starting at position 1, the pieces "7" and "8" land at indexes 1 and 2, so 'd' at index 3
    // must survive.
    EXPECT_TRUE(::vesk::io::cursor::write_fmt(ok, ::core::fmt::format_args<"{}{}">(7, 8)).is_ok());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "a78d");
}

}  // namespace
