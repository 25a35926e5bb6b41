/*
 * Raises the panic that ends bidirectional_merge when its cursors do not meet, a sign that the
 * comparison's answers contradict each other.
 */
#include <core/slice/sort/shared/smallsort.hpp>

#include <core/fmt/builder.hpp>
#include <core/panic/location.hpp>
#include <core/panicking.hpp>

namespace core::slice::sort::shared::smallsort {

void panic_on_ord_violation() {
    ::core::panicking::panic_fmt(
        ::core::fmt::format_args<"user-provided comparison function does not correctly implement a total order">(),
        KELM_HERE());
}

}  // namespace core::slice::sort::shared::smallsort
