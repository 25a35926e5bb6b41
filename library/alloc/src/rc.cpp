/*
 * Defers to the Arc helper, so both block kinds share one computation.
 */
#include <alloc/rc.hpp>

#include <alloc/sync.hpp>

namespace alloc::rc {

Layout rc_inner_layout_for_value_layout(usize align, usize size) {
    return ::alloc::sync::arcinner_layout_for_value_layout(align, size);
}

}  // namespace alloc::rc
