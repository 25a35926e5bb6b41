#include <vesk/thread/local.hpp>

#include <string>

#include <gtest/gtest.h>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>

namespace {

TEST(AccessError, Forms) {
    vesk::thread::local::AccessError e;
    alloc::string::String s = alloc::fmt::format::format_inner(core::fmt::format_args<"{}|{:?}|{:#?}|{:>19}">(e, e, e, e));
    EXPECT_EQ(std::string(s.as_str().c_ptr(), s.len()),
              "already destroyed|AccessError|AccessError|  already destroyed");
}

}  // namespace
