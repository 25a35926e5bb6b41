// LazyCell: one run of the initialiser; a run that panics poisons the cell.
#include <core/cell/lazy.hpp>

#include <gtest/gtest.h>

#include <string>

#include "../str/panic_text.hpp"
#include <core/panicking.hpp>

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
