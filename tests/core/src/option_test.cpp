// Option: a held value's drop that panics unwinds out of the Option.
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

}  // namespace
