// The rendezvous channel's token formats as the number it holds.
#include <vesk/sync/mpmc/zero.hpp>

#include <gtest/gtest.h>

#include "std_text.hpp"

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>

namespace {

TEST(ZeroToken, DebugIsTheUsizeForm) {
    vesk::sync::mpmc::zero::ZeroToken t{255};
    alloc::string::String s = alloc::fmt::format::format_inner(core::fmt::format_args<"{:?} {:x?} {:#X?}">(t, t, t));
    EXPECT_EQ(kelm_test::std_string(s), "255 ff 0xFF");
}

}  // namespace
