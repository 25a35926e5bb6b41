#include <alloc/sync.hpp>

#include <core/alloc/layout.hpp>
#include <core/panicking.hpp>

namespace alloc::sync {

// Counts start at 1 with no owner: every empty shared slice increments
// before it decrements, so they never reach 0.
StaticInnerSlice STATIC_INNER_SLICE = {1, 1, {}};

Layout arcinner_layout_for_value_layout(usize align, usize size) {
    usize block_align = align > 8 ? align : 8;
    usize offset = (align + 15) & ~(align - 1);
    usize unpadded;
    if (__builtin_add_overflow(offset, size, &unpadded) || unpadded > (usize{1} << 63) - block_align) {
        static constexpr char text[] = "called `Result::unwrap()` on an `Err` value";
        ::core::alloc::layout::LayoutError e;
        ::core::result::unwrap_failed(reinterpret_cast<const u8*>(text), sizeof(text) - 1,
                                      ::core::panicking::debug_object(e), KELM_HERE());
    }
    return detail::block_layout_rule(align, size);
}

}  // namespace alloc::sync
