// PanicInfo Display, which stops at the first failing write.
#include <core/panic/panic_info.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

namespace {

using core::panic::location::Location;
using fmt_test::render;

TEST(PanicInfo, DisplayAndItsFirstFailingWrite) {
    Location l{core::Str("src/main.k"), 3, 5};
    i32 v = 42;
    auto msg_pack = core::fmt::format_args<"value {}">(v);
    core::fmt::Arguments msg = msg_pack;
    core::panic::panic_info::PanicInfo info{&msg, &l, true, false};
    EXPECT_EQ(render(core::fmt::format_args<"{}">(info)), "panicked at src/main.k:3:5:\nvalue 42");

    // A sink that fails after the first write: the error is reported and
    // nothing more is written.
    fmt_test::Sink s;
    s.fail_at = 1;
    EXPECT_TRUE(fmt_test::write(s, core::fmt::format_args<"{}">(info)));
    EXPECT_EQ(s.text, "panicked at ");
}

}  // namespace
