/*
 * Checks that the access error prints its message under {}, its bare type name under both debug
 * forms, and that the message obeys width and alignment.
 */
#include <vesk/thread/local.hpp>

#include <string>

#include <gtest/gtest.h>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <std_text.hpp>

namespace {

TEST(AccessError, Forms) {
    vesk::thread::local::AccessError e;
    // The message has 17 characters, so {:>19} puts two spaces before it.
    alloc::string::String s = alloc::fmt::format::format_inner(core::fmt::format_args<"{}|{:?}|{:#?}|{:>19}">(e, e, e, e));
    EXPECT_EQ(kelm_test::std_string(s),
              "already destroyed|AccessError|AccessError|  already destroyed");
}

}  // namespace
