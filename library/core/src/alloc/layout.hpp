// `core::alloc::layout::Layout`: size and power-of-two alignment of every
// allocation request and release.
#pragma once

#include <core/primitive.hpp>

namespace core::alloc::layout {

struct Layout {
    usize size;
    usize align;  // a power of two, never 0 in a valid layout
};
static_assert(sizeof(Layout) == 16);

}  // namespace core::alloc::layout

namespace core::alloc::layout {

// The error of an invalid size/alignment pair (no data). Display "invalid
// parameters to Layout::from_size_align", Debug "LayoutError", both as is.
struct LayoutError {};

}  // namespace core::alloc::layout

#include <core/fmt/traits.hpp>

KELM_FMT_FORM(core::fmt::Display, ::core::alloc::layout::LayoutError);
KELM_FMT_FORM(core::fmt::Debug, ::core::alloc::layout::LayoutError);
