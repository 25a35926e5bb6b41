#include <vesk/sync/nonpoison.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

namespace {

using core::fmt::format_args;
using vesk::sync::nonpoison::WouldBlock;

TEST(NonPoison, WouldBlockForms) {
    WouldBlock w;
    EXPECT_EQ(fmt_test::render(format_args<"{}">(w)), "try_lock failed because the operation would block");
    // Display pads as text; Debug is the quoted name and ignores the width.
    EXPECT_EQ(fmt_test::render(format_args<"{:>52}|{:.7}">(w, w)),
              "   try_lock failed because the operation would block|try_loc");
    EXPECT_EQ(fmt_test::render(format_args<"{:?}">(w)), "\"WouldBlock\"");
}

}  // namespace
