// Result: the drop of either payload may panic and unwinds out of it.
#include <core/result.hpp>

#include <gtest/gtest.h>

#include <drop_panic.hpp>

#include "panic_text.hpp"

namespace {

using core::result::Result;
using kelm_test::PanicOnDrop;

TEST(Result, PanickingDropOfEitherPayloadUnwinds) {
    EXPECT_EQ(text_test::panic_text([] { Result<PanicOnDrop, int> r{PanicOnDrop{}}; }), "drop panicked");
    EXPECT_EQ(text_test::panic_text([] { Result<int, PanicOnDrop> r{core::result::Err(PanicOnDrop{})}; }),
              "drop panicked");
}

// Assigning over a payload whose drop panics still leaves the new payload
// in place, dropped once later.
TEST(Result, AssignmentOverAPanickingDropKeepsTheNewPayload) {
    Result<PanicOnDrop, int> r{PanicOnDrop{}};
    EXPECT_EQ(text_test::panic_text([&] { r = Result<PanicOnDrop, int>{core::result::Err(7)}; }), "drop panicked");
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error(), 7);
}

}  // namespace
