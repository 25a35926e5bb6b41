/*
 * Serves the allocation entry points from the C library, choosing between the malloc family and
 * posix_memalign by size and alignment. Blocks of both kinds go back through the same free, so
 * deallocation ignores size and alignment. Failure reaches the caller as a null pointer.
 */
#include <vesk/sys/alloc/unix.hpp>

#include <stdlib.h>
#include <string.h>

#include <alloc/alloc.hpp>

namespace {

core::u8* aligned_malloc(core::usize size, core::usize align) {
    void* out = nullptr;
    // posix_memalign rejects alignments below the size of a pointer, so small ones are raised:
    // size 2 with align 4 asks for 8.
    core::usize a = align > vesk::sys::alloc::MIN_ALIGN ? align : vesk::sys::alloc::MIN_ALIGN;
    // errno is not inspected: any error is a null result.
    if (posix_memalign(&out, a, size) != 0) return nullptr;
    return static_cast<core::u8*>(out);
}

core::u8* alloc_by_rule(core::usize size, core::usize align) {
    if (vesk::sys::alloc::plain_malloc_serves(size, align)) return static_cast<core::u8*>(malloc(size));
    return aligned_malloc(size, align);
}

}  // namespace

namespace vesk::sys::alloc {

u8* realloc_fallback(const ::vesk::alloc::System*, u8* ptr, Layout old_layout, usize new_size) {
    u8* fresh = alloc_by_rule(new_size, old_layout.align);
    if (fresh == nullptr) return nullptr;
    memcpy(fresh, ptr, old_layout.size < new_size ? old_layout.size : new_size);
    free(ptr);
    return fresh;
}

}  // namespace vesk::sys::alloc

namespace __kelmc {

u8* __kdl_alloc(usize size, usize align) { return alloc_by_rule(size, align); }

u8* __kdl_alloc_zeroed(usize size, usize align) {
    if (vesk::sys::alloc::plain_malloc_serves(size, align)) return static_cast<u8*>(calloc(size, 1));
    u8* p = aligned_malloc(size, align);
    // Unlike calloc, posix_memalign leaves the bytes indeterminate.
    if (p != nullptr) memset(p, 0, size);
    return p;
}

void __kdl_dealloc(u8* ptr, usize, usize) { free(ptr); }

u8* __kdl_realloc(u8* ptr, usize old_size, usize align, usize new_size) {
    // The new size decides: shrinking 16 bytes to 4 at align 8 fails the plain rule and moves to a
    // fresh block.
    if (vesk::sys::alloc::plain_malloc_serves(new_size, align))
        return static_cast<u8*>(realloc(ptr, new_size));
    return vesk::sys::alloc::realloc_fallback(nullptr, ptr, {old_size, align}, new_size);
}

}  // namespace __kelmc
