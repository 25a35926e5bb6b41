// The system allocator over the C library's malloc family.
#pragma once

#include <core/alloc/layout.hpp>

namespace vesk::alloc {
struct System;
}

namespace vesk::sys::alloc {

using ::core::alloc::layout::Layout;

// Largest alignment that malloc itself guarantees on both targets here.
inline constexpr usize MIN_ALIGN = 8;

// Plain-malloc rule: the malloc family serves a request when its alignment
// is at most MIN_ALIGN and not above its size; everything else goes through
// posix_memalign(max(align, MIN_ALIGN), size).
inline bool plain_malloc_serves(usize size, usize align) { return align <= MIN_ALIGN && align <= size; }

// Aligned reallocation: a fresh block of `new_size` with the old alignment,
// min(old size, new size) bytes copied, the old block freed. Null, with the
// old block untouched, when the new block cannot be had.
u8* realloc_fallback(const ::vesk::alloc::System* allocator, u8* ptr, Layout old_layout, usize new_size);

}  // namespace vesk::sys::alloc
