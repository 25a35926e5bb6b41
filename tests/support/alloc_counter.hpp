// Counts and refuses allocations of a test program. Defining the fixed-name
// entry points in the program interposes them for the library as well; they
// forward to the system allocator.
//
// Include in exactly one source file of a test program.
#pragma once

#include <alloc/alloc.hpp>
#include <core/panic/location.hpp>
#include <core/panicking.hpp>

namespace alloc_counter {

struct Counts {
    usize markers = 0;
    usize allocs = 0;
    usize zeroed = 0;
    usize reallocs = 0;
    usize deallocs = 0;
    usize first_size = 0;  // size of the first fresh block
    usize last_size = 0;   // size of the last alloc or new size of a realloc
    usize last_align = 0;
};

inline Counts counts;
// A request (alloc, zeroed or realloc) of at least this many bytes is
// refused with a null result.
inline usize refuse_from = ~usize{0};
// When set, the next dealloc frees its block and then panics with
// "dealloc panicked", as a program's own allocator may; cleared by that call.
inline bool panic_after_dealloc = false;

struct Scope {
    Scope() {
        counts = Counts{};
        refuse_from = ~usize{0};
    }
    ~Scope() { refuse_from = ~usize{0}; }
};

}  // namespace alloc_counter

namespace __kelmc {

void __kelm_no_alloc_shim_is_unstable_v2() { alloc_counter::counts.markers++; }

u8* __kelm_alloc(usize size, usize align) {
    if (alloc_counter::counts.allocs++ == 0) alloc_counter::counts.first_size = size;
    alloc_counter::counts.last_size = size;
    alloc_counter::counts.last_align = align;
    if (size >= alloc_counter::refuse_from) return nullptr;
    return __kdl_alloc(size, align);
}

u8* __kelm_alloc_zeroed(usize size, usize align) {
    alloc_counter::counts.zeroed++;
    alloc_counter::counts.last_size = size;
    alloc_counter::counts.last_align = align;
    if (size >= alloc_counter::refuse_from) return nullptr;
    return __kdl_alloc_zeroed(size, align);
}

u8* __kelm_realloc(u8* ptr, usize old_size, usize align, usize new_size) {
    alloc_counter::counts.reallocs++;
    alloc_counter::counts.last_size = new_size;
    alloc_counter::counts.last_align = align;
    if (new_size >= alloc_counter::refuse_from) return nullptr;
    return __kdl_realloc(ptr, old_size, align, new_size);
}

void __kelm_dealloc(u8* ptr, usize size, usize align) {
    alloc_counter::counts.deallocs++;
    __kdl_dealloc(ptr, size, align);
    if (alloc_counter::panic_after_dealloc) {
        alloc_counter::panic_after_dealloc = false;
        static constexpr char msg[] = "dealloc panicked";
        ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
    }
}

}  // namespace __kelmc
