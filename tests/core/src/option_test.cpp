// Option: a held value's drop that panics unwinds out of the Option;
// pairing optional cell references gives a pair only when both are present.
#include <core/cell.hpp>
#include <core/option.hpp>

#include <gtest/gtest.h>

#include <drop_panic.hpp>

#include "panic_text.hpp"

namespace {

using kelm_test::PanicOnDrop;

TEST(Option, PanickingDropOfTheValueUnwinds) {
    EXPECT_EQ(text_test::panic_text([] { core::option::Option<PanicOnDrop> o{PanicOnDrop{}}; }), "drop panicked");
    EXPECT_EQ(text_test::panic_text([] {
                  core::option::Option<PanicOnDrop> o{PanicOnDrop{}};
                  o.reset();
              }),
              "drop panicked");
    // Assignment puts the new value in place even when the old one's drop
    // panics.
    core::option::Option<PanicOnDrop> o{PanicOnDrop{}};
    EXPECT_EQ(text_test::panic_text([&] { o = core::option::None; }), "drop panicked");
    EXPECT_TRUE(o.is_none());
}

using CellRef = const core::cell::Cell<u8>*;
using core::option::Option;

TEST(OptionZip, BothPresentOrNone) {
    core::cell::Cell<u8> a(1), b(2), c(3);
    Option<CellRef> some_a(&a), some_b(&b), some_c(&c), none;
    auto ab = some_a.zip(some_b);
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->first, &a);
    EXPECT_EQ(ab->second, &b);
    EXPECT_FALSE(some_a.zip(none));
    EXPECT_FALSE(none.zip(some_b));

    auto abc = ab.zip(some_c);
    ASSERT_TRUE(abc);
    EXPECT_EQ(abc->first.second->get(), 2);
    EXPECT_EQ(abc->second->get(), 3);
    EXPECT_FALSE(ab.zip(none));
    Option<std::pair<CellRef, CellRef>> no_pair;
    EXPECT_FALSE(no_pair.zip(some_c));
}

}  // namespace
