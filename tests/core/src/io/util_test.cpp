// The repeating reader: fills every buffer; its Debug form hides the byte.
#include <core/io/util.hpp>

#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

#include "fmt_sink.hpp"

namespace {

TEST(Repeat, FillsEveryBufferAndHidesTheByteInDebug) {
    core::io::util::Repeat r = core::io::util::repeat('z');
    u8 buf[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(r.read({buf, 5}), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "zzzzz");
    EXPECT_EQ(r.read({buf, 0}), 0u);
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(r)), "Repeat { .. }");
}

}  // namespace
