// RefCell's borrow flag and refusals, the borrow errors' padded Display
// forms, and Cell.
#include <core/cell.hpp>

#include <gtest/gtest.h>

#include <string>

#include "panic_text.hpp"

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::cell::RefCell;
using fmt_test::render;

namespace {

TEST(RefCell, FlagFollowsBorrows) {
    RefCell<int> c(5);
    // The state is 0 when free, the number of live shared borrows when positive, and -1 during a
    // mutable borrow.
    EXPECT_EQ(c.borrow_state(), 0);
    {
        auto a = c.borrow(KELM_HERE());
        auto b = c.borrow(KELM_HERE());
        EXPECT_EQ(c.borrow_state(), 2);
        EXPECT_EQ(*a + *b, 10);
        // A refused attempt must leave the state as it was, or the count of 2 checked below would
        // be off.
        EXPECT_TRUE(c.try_borrow_mut().is_err());
        EXPECT_TRUE(c.try_borrow().is_ok());  // a third, released at once
        EXPECT_EQ(c.borrow_state(), 2);
    }
    EXPECT_EQ(c.borrow_state(), 0);
    {
        auto m = c.borrow_mut(KELM_HERE());
        *m = 7;
        EXPECT_EQ(c.borrow_state(), -1);
        EXPECT_TRUE(c.try_borrow().is_err());
        EXPECT_TRUE(c.try_borrow_mut().is_err());
        // Both m and moved are destroyed at the brace, but the moved-from one must not release; a
        // second release would step past 0.
        auto moved = static_cast<core::cell::RefMut<int>&&>(m);  // one release only
    }
    EXPECT_EQ(c.borrow_state(), 0);
    EXPECT_EQ(*c.borrow(KELM_HERE()), 7);
}

TEST(RefCell, RefusedBorrowsPanicAndUnwindCleanly) {
    RefCell<int> c(1);
    EXPECT_EQ(text_test::panic_text([&] {
                  auto m = c.borrow_mut(KELM_HERE());
                  auto m2 = c.borrow_mut(KELM_HERE());
              }),
              "RefCell already borrowed");
    EXPECT_EQ(c.borrow_state(), 0);  // the first borrow was released while unwinding
    // The message depends on which borrow is asked for: a refused mutable borrow says "already
    // borrowed" even if only a reader stands in the way, and a refused shared one says "already
    // mutably borrowed".
    EXPECT_EQ(text_test::panic_text([&] {
                  auto r = c.borrow(KELM_HERE());
                  auto m = c.borrow_mut(KELM_HERE());
              }),
              "RefCell already borrowed");
    EXPECT_EQ(text_test::panic_text([&] {
                  auto m = c.borrow_mut(KELM_HERE());
                  auto r = c.borrow(KELM_HERE());
              }),
              "RefCell already mutably borrowed");
    EXPECT_EQ(c.borrow_state(), 0);
}

TEST(BorrowErrors, DisplayIsPadded) {
    const core::cell::BorrowError e;
    const core::cell::BorrowMutError m;
    EXPECT_EQ(render(core::fmt::format_args<"{}|{}">(e, m)), "RefCell already mutably borrowed|RefCell already borrowed");
    // The text has 24 characters, so width 26 adds two stars; precision 7 keeps just "RefCell".
    EXPECT_EQ(render(core::fmt::format_args<"{:*>26}|{:.7}">(m, e)), "**RefCell already borrowed|RefCell");
}

TEST(Cell, ReplaceAndTake) {
    core::cell::Cell<int> c(3);
    EXPECT_EQ(c.replace(4), 3);
    EXPECT_EQ(c.get(), 4);
    // take returns the old value and leaves a default int, 0, behind.
    EXPECT_EQ(c.take(), 4);
    EXPECT_EQ(c.get(), 0);
}

}  // namespace
