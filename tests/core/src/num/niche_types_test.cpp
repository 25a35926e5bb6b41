// The range-restricted wrappers print exactly like the value they hold.
#include <core/num/niche_types.hpp>
#include <core/num/nonzero.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::fmt::format_args;
using fmt_test::render;
namespace nt = core::num::niche_types;

// Renders the wrappers through Debug placeholders and expects the bare value, with no type name
// around it. Format options reach that value too: 42 under {:#x?} becomes 0x2a, and 9 under {:>3?}
// is padded to three columns.
TEST(NicheTypes, DebugForwards) {
    core::num::nonzero::NonZero<u64> nz{42};
    core::num::nonzero::NonZero<i32> neg{-7};
    core::num::nonzero::NonZero<u16> narrow{9};
    EXPECT_EQ(render(format_args<"{:?}|{:#x?}|{:?}|{:>3?}">(nz, nz, neg, narrow)), "42|0x2a|-7|  9");
    EXPECT_EQ(render(format_args<"{:?}|{:?}|{:X?}|{:?}">(nt::Nanoseconds{5}, nt::NonZeroI128Inner{-1},
                                                          nt::U64NotAllOnes{255}, nt::NonZeroCharInner{U'\''})),
              "5|-1|FF|'\\''");
}
