// Optional values: None as is, Some through the one-field tuple builder.
#include <core/option/debug.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::option::Option;
using fmt_test::render;

// Renders optional values and compares the texts. Format options pass through Some to the held
// value, so {:x?} turns 255 into ff, while None ignores even a width of 8.
TEST(OptionDebug, Forms) {
    const usize n = 42;
    const Option<i32> none, five(5);
    const Option<u32> hex(255u);
    const Option<core::Str> text(core::Str("a\"b"));
    // Holds a pointer, yet the output is the number behind it, so n has to outlive the rendering.
    const Option<const usize*> ref(&n);
    struct Case {
        std::string got;
        const char* want;
    };
    const Case cases[] = {
        {render(core::fmt::format_args<"{:>8?}">(none)), "None"},
        {render(core::fmt::format_args<"{:?}">(five)), "Some(5)"},
        {render(core::fmt::format_args<"{:#?}">(five)), "Some(\n    5,\n)"},
        {render(core::fmt::format_args<"{:x?}">(hex)), "Some(ff)"},
        {render(core::fmt::format_args<"{:?}">(text)), "Some(\"a\\\"b\")"},
        {render(core::fmt::format_args<"{:?}|{:#?}">(ref, ref)), "Some(42)|Some(\n    42,\n)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}
