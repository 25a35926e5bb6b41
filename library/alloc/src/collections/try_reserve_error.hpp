// `alloc::collections::TryReserveError`: why a fallible reservation failed.
//
// Layout (two words): the refused layout {size, alignment}. An alignment of
// 0, which no valid layout has, marks `CapacityOverflow` (the size word is
// then 0); any other value is `AllocError` with that layout.
#pragma once

#include <core/alloc/layout.hpp>
#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace alloc::collections {

struct TryReserveError {
    ::core::alloc::layout::Layout layout;

    static TryReserveError capacity_overflow() { return {{0, 0}}; }
    static TryReserveError alloc_error(::core::alloc::layout::Layout l) { return {l}; }

    bool is_capacity_overflow() const { return layout.align == 0; }
    bool operator==(const TryReserveError& o) const {
        return layout.size == o.layout.size && layout.align == o.layout.align;
    }
};
static_assert(sizeof(TryReserveError) == 16);

}  // namespace alloc::collections

template <>
struct core::fmt::Display<::alloc::collections::TryReserveError> {
    // Plain writes: width, fill and precision are ignored.
    static bool fmt(const void* value, Formatter& f);
};
template <>
struct core::fmt::Debug<::alloc::collections::TryReserveError> {
    static bool fmt(const void* value, Formatter& f);
};
