// Location Display, Debug and ordering; PanicInfo Display.
#include <core/panic/location.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>
#include <core/panic/panic_info.hpp>

namespace {

using core::panic::location::Location;

struct Sink {
    std::string text;
    int fail_after = -1;  // fail every write once this many have succeeded
    bool write_str(core::Str s) {
        if (fail_after == 0) return true;
        if (fail_after > 0) fail_after--;
        text.append(s.c_ptr(), s.len);
        return false;
    }
};

std::string render(core::fmt::Arguments a, bool* failed = nullptr) {
    Sink s;
    bool r = core::fmt::write(&s, &core::fmt::write_vtable<Sink>, a);
    if (failed) *failed = r;
    return s.text;
}

Location loc(const char* file, u32 line, u32 col) { return Location{core::Str(file, strlen(file)), line, col}; }

TEST(Location, DisplayIgnoresTheEnclosingWidth) {
    Location l = loc("src/main", 10, 5);
    EXPECT_EQ(render(core::fmt::format_args<"{}">(l)), "src/main:10:5");
    EXPECT_EQ(render(core::fmt::format_args<"[{:>20}]">(l)), "[src/main:10:5]");
    EXPECT_EQ(render(core::fmt::format_args<"[{:*^30}]">(l)), "[src/main:10:5]");
}

TEST(Location, DebugIsTheStructForm) {
    Location l = loc("src/a\"b", 1, 2);
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(l)), "Location { file: \"src/a\\\"b\", line: 1, column: 2 }");
}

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
        auto o = c.a <=> c.b;
        int got = o < 0 ? -1 : o > 0 ? 1 : 0;
        EXPECT_EQ(got, c.want) << std::string(c.a.file.c_ptr(), c.a.file.len) << " vs "
                               << std::string(c.b.file.c_ptr(), c.b.file.len);
        // The exported comparison always gives an ordering, the same one.
        auto p = c.a.partial_cmp(c.b);
        ASSERT_TRUE(p.is_some());
        EXPECT_EQ(static_cast<int>(*p), c.want);
    }
}

TEST(PanicInfo, DisplayAndItsFirstFailingWrite) {
    Location l = loc("src/main.k", 3, 5);
    i32 v = 42;
    auto msg_pack = core::fmt::format_args<"value {}">(v);
    core::fmt::Arguments msg = msg_pack;
    core::panic::panic_info::PanicInfo info{&msg, &l, true, false};
    EXPECT_EQ(render(core::fmt::format_args<"{}">(info)), "panicked at src/main.k:3:5:\nvalue 42");

    // A sink that fails after the first write: the error is reported and
    // nothing more is written.
    Sink s;
    s.fail_after = 1;
    EXPECT_TRUE(core::fmt::write(&s, &core::fmt::write_vtable<Sink>, core::fmt::format_args<"{}">(info)));
    EXPECT_EQ(s.text, "panicked at ");
}

}  // namespace
