// The run-length rule of the stable sort: the square-root approximation.
#include <core/slice/sort/stable/drift.hpp>

#include <gtest/gtest.h>

namespace {

TEST(StableSortDrift, SqrtApprox) {
    struct Case {
        usize n, root;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{4, 2}, Case{99, 10}, Case{4097, 64},
                   Case{1000000, 1000}, Case{~usize{0}, 4294967295u}}) {
        EXPECT_EQ(core::slice::sort::stable::drift::sqrt_approx(c.n), c.root) << "n " << c.n;
    }
}

}  // namespace
