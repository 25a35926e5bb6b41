// Location Display, Debug and ordering.
#include <core/panic/location.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

namespace {

using core::panic::location::Location;
using fmt_test::render;

// Builds locations by hand and checks how they print and how they sort. The ordering table stores
// the wanted sign, and the loop compares it with both <=> and partial_cmp, so the two are held to
// the same order.
Location loc(const char* file, u32 line, u32 col) { return Location{core::Str(file, strlen(file)), line, col}; }

TEST(Location, DisplayIgnoresTheEnclosingWidth) {
    Location l = loc("src/main", 10, 5);
    EXPECT_EQ(render(core::fmt::format_args<"{}">(l)), "src/main:10:5");
    // The location alone is 13 characters; a width that applied would add seven spaces.
    EXPECT_EQ(render(core::fmt::format_args<"[{:>20}]">(l)), "[src/main:10:5]");
    EXPECT_EQ(render(core::fmt::format_args<"[{:*^30}]">(l)), "[src/main:10:5]");
}

TEST(Location, DebugIsTheStructForm) {
    Location l = loc("src/a\"b", 1, 2);
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(l)), "Location { file: \"src/a\\\"b\", line: 1, column: 2 }");
}

// A later field counts only when the earlier ones are equal, and lines compare as numbers: 2 comes
// before 10, even with a larger column.
TEST(Location, OrderingComparesFileBytesThenLineThenColumn) {
    struct {
        Location a, b;
        int want;  // sign of a <=> b
    } cases[] = {
        {loc("a", 9, 9), loc("b", 1, 1), -1},
        {loc("ab", 1, 1), loc("abc", 1, 1), -1},   // the shorter prefix first
        {loc("abc", 1, 1), loc("ab", 9, 9), 1},
        {loc("\xc3\xa9", 1, 1), loc("z", 1, 1), 1}, // bytes compare unsigned
        {loc("f", 2, 1), loc("f", 10, 0), -1},
        {loc("f", 2, 7), loc("f", 2, 3), 1},
        {loc("f", 2, 3), loc("f", 2, 3), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(render(core::fmt::format_args<"{} vs {}">(c.a, c.b)));
        auto o = c.a <=> c.b;
        // An ordering compares only with a literal zero, so it is folded to -1, 0 or 1 to match
        // want.
        int got = o < 0 ? -1 : o > 0 ? 1 : 0;
        EXPECT_EQ(got, c.want) << std::string(c.a.file.c_ptr(), c.a.file.len) << " vs "
                               << std::string(c.b.file.c_ptr(), c.b.file.len);
        // The exported comparison always gives an ordering, the same one.
        auto p = c.a.partial_cmp(c.b);
        ASSERT_TRUE(p.is_some());
        EXPECT_EQ(static_cast<int>(*p), c.want);
    }
}

}  // namespace
