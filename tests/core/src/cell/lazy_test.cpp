// LazyCell: one run of the initialiser; a run that panics poisons the cell.
#include <core/cell/lazy.hpp>

#include <gtest/gtest.h>

#include <string>

#include "panic_text.hpp"
#include <core/panicking.hpp>
#include <drop_panic.hpp>

namespace {

TEST(LazyCell, RunsOnceThenPoisonsAfterAPanic) {
    int runs = 0;
    auto init = [&runs] {
        runs++;
        return 7;
    };
    core::cell::lazy::LazyCell<int, decltype(init)> c(init);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(*c, 7);
    EXPECT_EQ(*c, 7);
    EXPECT_EQ(runs, 1);

    auto boom = []() -> int { core::panicking::panic(reinterpret_cast<const u8*>("boom"), 4, KELM_HERE()); };
    core::cell::lazy::LazyCell<int, decltype(boom)> p(boom);
    EXPECT_EQ(text_test::panic_text([&] { (void)p.force(); }), "boom");
    EXPECT_EQ(text_test::panic_text([&] { (void)p.force(); }), "LazyCell instance has previously been poisoned");
}

}  // namespace

namespace {

// Dropping a forced cell drops its value, an unforced one its initialiser;
// a panic in either unwinds out of the cell.
TEST(LazyCell, PanickingDropUnwinds) {
    EXPECT_EQ(text_test::panic_text([] {
                  auto init = [] { return kelm_test::PanicOnDrop{}; };
                  core::cell::lazy::LazyCell<kelm_test::PanicOnDrop, decltype(init)> c(init);
                  (void)c.force();
              }),
              "drop panicked");
    EXPECT_EQ(text_test::panic_text([] {
                  auto init = [p = kelm_test::PanicOnDrop{}] { return 1; };
                  core::cell::lazy::LazyCell<int, decltype(init)> c(static_cast<decltype(init)&&>(init));
              }),
              "drop panicked");
}

}  // namespace
