#include <vesk/thread/builder.hpp>

#include <gtest/gtest.h>

namespace {

using vesk::thread::builder::Builder;

// The second name replaces (and frees) the first; the stack size stays.
TEST(Builder, NameReplacesOnlyTheName) {
    Builder b{core::option::Some(usize{65536}), core::option::None};
    b = Builder::name(static_cast<Builder&&>(b), alloc::string::String::from(core::Str("first name, on the heap")));
    b = Builder::name(static_cast<Builder&&>(b), alloc::string::String::from(core::Str("second")));
    ASSERT_TRUE(b.name_.is_some());
    EXPECT_TRUE(b.name_->as_str() == core::Str("second"));
    ASSERT_TRUE(b.stack_size.is_some());
    EXPECT_EQ(*b.stack_size, 65536u);
}

}  // namespace
