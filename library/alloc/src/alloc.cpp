/*
 * Ends a failed allocation without returning. The layout is split into size and alignment for the
 * fixed-name handler, while the two panicking functions differ in whether the panic may unwind.
 */
#include <alloc/alloc.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace alloc::alloc {

void handle_alloc_error(Layout layout) { __kelmc::__kelm_alloc_error_handler(layout.size, layout.align); }

}  // namespace alloc::alloc

namespace alloc::alloc::handle_alloc_error_ {

void ct_error() {
    ::core::panicking::panic("allocation failed", KELM_HERE());
}

}  // namespace alloc::alloc::handle_alloc_error_

namespace __kelmc {

// Only the size reaches the message; the alignment is ignored.
void __kdl_alloc_error_handler(usize size, usize) {
    ::core::panicking::panic_nounwind_fmt(
        ::core::fmt::format_args<"memory allocation of {} bytes failed">(size), false, KELM_HERE());
}

}  // namespace __kelmc
