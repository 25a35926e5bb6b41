// Appending to a borrowed-or-owned text.
#include <alloc/borrow.hpp>

#include <gtest/gtest.h>

#include "std_text.hpp"

#include <string>

using alloc::borrow::Cow;
using alloc::string::String;

namespace {

using kelm_test::std_string;

TEST(CowAddAssign, EmptySidesAndPromotion) {
    Cow<core::Str> c = Cow<core::Str>::borrowed(core::Str());
    core::Str x("x");
    // With an empty left side the result is the right-hand borrow itself, so the pointer checked
    // below is that of x and no text was copied.
    c.add_assign(x);
    EXPECT_TRUE(c.is_borrowed());
    EXPECT_EQ(c.as_str().ptr, x.ptr);

    Cow<core::Str> ab = Cow<core::Str>::borrowed(core::Str("ab"));
    // Adding nothing must not turn a borrow into an owned copy.
    ab.add_assign(core::Str());
    EXPECT_TRUE(ab.is_borrowed());

    ab.add_assign(core::Str("cd"));
    ASSERT_TRUE(ab.is_owned());
    EXPECT_EQ(std_string(ab.as_str()), "abcd");
    // Promotion reserves for both sides at once: 2 + 2 = 4 bytes, with no spare room.
    EXPECT_EQ(ab.owned_capacity(), 4u);

    // An owned left side grows by the String rule.
    ab.add_assign(Cow<core::Str>::owned(String::from("e")));
    EXPECT_EQ(std_string(ab.as_str()), "abcde");
    // The block was full at 4, so a fifth byte makes it grow, to 8 rather than to 5.
    EXPECT_EQ(ab.owned_capacity(), 8u);

    // An empty left side takes the right-hand Cow whole.
    Cow<core::Str> empty = Cow<core::Str>::owned(String());
    empty.add_assign(Cow<core::Str>::owned(String::from("zz")));
    EXPECT_TRUE(empty.is_owned());
    EXPECT_EQ(std_string(empty.as_str()), "zz");
}

TEST(CowInto, OwnedMovesBorrowedCopies) {
    String s = String::from("moved");
    const u8* p = s.as_ptr();
    String back = String::from(Cow<core::Str>::owned(static_cast<String&&>(s)));
    // An equal pointer shows that the owned block itself changed hands.
    EXPECT_EQ(back.as_ptr(), p);
    core::Str t("copied");
    String c = String::from(Cow<core::Str>::borrowed(t));
    EXPECT_NE(c.as_ptr(), t.ptr);
    // The copy is exactly as large as the six bytes of text.
    EXPECT_EQ(c.capacity(), 6u);
    EXPECT_EQ(std_string(c.as_str()), "copied");
}

}  // namespace
