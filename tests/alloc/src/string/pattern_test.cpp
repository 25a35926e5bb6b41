/*
 * Searches a text for the contents of an owned String: \"na\" is found in \"banana\" at byte 2,
 * then 4, then no more.
 */
#include <alloc/string/pattern.hpp>

#include <gtest/gtest.h>

namespace {

TEST(StringPattern, SearchesForTheStringsText) {
    auto needle = alloc::string::String::from(core::Str("na"));
    auto s = alloc::string::into_searcher(needle, core::Str("banana"));
    auto m = s.next_match();
    ASSERT_TRUE(m.is_some());
    EXPECT_EQ(m->start, 2u);
    EXPECT_EQ(s.next_match()->start, 4u);
    EXPECT_TRUE(s.next_match().is_none());
}

}  // namespace
