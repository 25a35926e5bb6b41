// The fixed-name allocation entry points that compiled code and every
// container call, and the never-returning allocation-failure handler.
//
// A null result means failure. Callers never ask for zero bytes: empty
// buffers and zero-sized values use a dangling pointer equal to their
// alignment instead.
#pragma once

#include <core/alloc/layout.hpp>
#include <core/primitive.hpp>

namespace __kelmc {

u8* __kelm_alloc(usize size, usize align);
void __kelm_dealloc(u8* ptr, usize size, usize align);
u8* __kelm_realloc(u8* ptr, usize old_size, usize align, usize new_size);
u8* __kelm_alloc_zeroed(usize size, usize align);
// Empty marker called before every fresh heap block.
void __kelm_no_alloc_shim_is_unstable_v2();

[[noreturn]] void __kelm_alloc_error_handler(usize size, usize align);
// The lower layer's default handler; exported, not called by the library.
[[noreturn]] void __kdl_alloc_error_handler(usize size, usize align);

u8* __kdl_alloc(usize size, usize align);
void __kdl_dealloc(u8* ptr, usize size, usize align);
u8* __kdl_realloc(u8* ptr, usize old_size, usize align, usize new_size);
u8* __kdl_alloc_zeroed(usize size, usize align);

}  // namespace __kelmc

namespace alloc::alloc {

using ::core::alloc::layout::Layout;

[[noreturn]] void handle_alloc_error(Layout layout);

// Fresh block through the entry points, preceded by the marker call.
inline u8* alloc_fresh(Layout l) {
    __kelmc::__kelm_no_alloc_shim_is_unstable_v2();
    return __kelmc::__kelm_alloc(l.size, l.align);
}
inline u8* alloc_fresh_zeroed(Layout l) {
    __kelmc::__kelm_no_alloc_shim_is_unstable_v2();
    return __kelmc::__kelm_alloc_zeroed(l.size, l.align);
}

}  // namespace alloc::alloc

namespace alloc::alloc::handle_alloc_error_ {
// Unwinding panic "allocation failed"; exported, not called by the library.
[[noreturn]] void ct_error();
}  // namespace alloc::alloc::handle_alloc_error_
