// Inclusive ranges turned into half-open bounds, or the panic that names the
// bad end at its own location.
#include <core/slice/index.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panic_capture.hpp"

using core::ops::range::RangeInclusive;

namespace {

TEST(SliceIndex, InclusiveRangeBounds) {
    struct Case {
        RangeInclusive<usize> r;
        usize len;
        const char* want;  // "s..e" or the panic message
    };
    const Case cases[] = {
        {{0, 9, false}, 10, "0..10"},
        {{5, 5, true}, 10, "5..5"},
        {{3, 10, true}, 10, "3..10"},
        {{10, 9, false}, 10, "10..10"},
        {{0, 10, false}, 10, "range end index 10 out of range for slice of length 10"},
        {{0, ~usize{0}, false}, 10, "range end index 18446744073709551615 out of range for slice of length 10"},
        {{0, 11, true}, 10, "range end index 11 out of range for slice of length 10"},
        {{6, 4, false}, 10, "slice index starts at 6 but ends at 5"},
        {{6, 5, true}, 10, "slice index starts at 6 but ends at 5"},
    };
    std::set<u32> lines;
    for (const Case& c : cases) {
        core::ops::range::Range<usize> got{};
        auto p = panic_test::capture_panic([&] { got = core::slice::index::range(c.r, c.len); });
        std::string text = p ? p->message : std::to_string(got.start) + ".." + std::to_string(got.end);
        EXPECT_EQ(text, c.want) << c.r.start << "..=" << c.r.end << (c.r.exhausted ? " exhausted" : "");
        if (p) lines.insert(p->line);
    }
    EXPECT_EQ(lines.size(), 3u);  // each failure has its own location
}

}  // namespace
