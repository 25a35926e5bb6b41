// `alloc::raw_vec`: the type-erased growable-buffer core under every vector
// and string, and its typed wrapper.
//
// Invariants of a buffer {cap, ptr}:
// - cap > 0 and element size s > 0: ptr owns one block of exactly cap * s
//   bytes with the element alignment, from the allocation entry points;
// - otherwise ptr equals the element alignment and owns nothing;
// - cap * s <= 2^63 - alignment.
// The element layout is never stored; every operation receives it.
#pragma once

#include <type_traits>

#include <alloc/alloc.hpp>
#include <alloc/collections/try_reserve_error.hpp>
#include <core/alloc/layout.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>

namespace alloc::raw_vec {

using ::alloc::collections::TryReserveError;
using ::core::alloc::layout::Layout;

// Whether memory for a fresh block starts zero-filled.
enum class AllocInit : u8 { Uninitialized = 0, Zeroed = 1 };

// A block produced by finish_grow: pointer and its byte size.
struct Block {
    u8* ptr;
    usize bytes;
};

// The smallest capacity growth ever produces for an element size.
constexpr usize min_non_zero_cap(usize elem_size) {
    return elem_size == 1 ? 8 : elem_size <= 1024 ? 4 : 1;
}

struct RawVecInner {
    usize cap;
    u8* ptr;

    // Amortized growth to hold len + additional; the buffer is unchanged on
    // failure.
    core::result::Result<core::Unit, TryReserveError> grow_amortized(usize len, usize additional,
                                                                    Layout elem);
    // Growth to exactly len + additional; nothing when it already fits.
    core::result::Result<core::Unit, TryReserveError> try_reserve_exact(usize len, usize additional,
                                                                       Layout elem);
    // Infallible forms, taking and returning the buffer by value (so that a
    // vector's fields need not live in memory across the call); failures go
    // to handle_error.
    static RawVecInner do_reserve_and_handle(RawVecInner b, usize len, usize additional, usize elem_align,
                                             usize elem_size);
    static RawVecInner reserve_exact_and_handle(RawVecInner b, usize len, usize additional, Layout elem);
    // Push found len == cap: capacity max(2 * cap, minimum).
    static RawVecInner grow_one(RawVecInner b, Layout elem);

    static void deallocate(RawVecInner b, usize elem_align, usize elem_size);

    // Sizes the block for new_cap elements: a resize of `current` (the
    // buffer's own block, or null when it owns none) or a fresh block. Does
    // not store into the buffer; on failure `current` stays valid.
    static core::result::Result<Block, TryReserveError> finish_grow(usize new_cap, Layout elem,
                                                                    const Block* current);
    static core::result::Result<RawVecInner, TryReserveError> try_allocate_in(usize capacity,
                                                                              AllocInit init,
                                                                              Layout elem);
    // Infallible allocation at a given capacity.
    static RawVecInner allocate_in(usize capacity, AllocInit init, Layout elem);

    static RawVecInner dangling(usize elem_align) { return {0, reinterpret_cast<u8*>(elem_align)}; }
};
static_assert(sizeof(RawVecInner) == 16);

// Never returns: a capacity overflow panics "capacity overflow", an
// allocator refusal goes to the allocation-failure handler.
[[noreturn]] void handle_error(TryReserveError e);
[[noreturn]] void capacity_overflow();

// Element types whose values the buffers may move by copying their bytes
// (growth reallocates). Trivially copyable types qualify; other types opt
// in by specialising this trait (a type that owns a heap block through a
// plain pointer and holds no pointer into itself).
template <class T>
struct TriviallyRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>> {};

template <class T>
concept Relocatable = TriviallyRelocatable<T>::value;

template <Relocatable T>
struct RawVec {
    RawVecInner inner;

    static constexpr Layout elem_layout() { return {sizeof(T), alignof(T)}; }

    static RawVec dangling() { return {RawVecInner::dangling(alignof(T))}; }
    static RawVec with_capacity(usize n) {
        return {RawVecInner::allocate_in(n, AllocInit::Uninitialized, elem_layout())};
    }
    static RawVec with_capacity_zeroed(usize n) {
        return {RawVecInner::allocate_in(n, AllocInit::Zeroed, elem_layout())};
    }

    usize capacity() const { return inner.cap; }
    T* ptr() const { return reinterpret_cast<T*>(inner.ptr); }

    // Inline, so that the buffer's fields need not live in memory; the byte
    // and String instances are also emitted and exported by the library.
    __attribute__((visibility("default"))) void grow_one() { inner = RawVecInner::grow_one(inner, elem_layout()); }
    // The capacity test is made here, inline; growth is out of line.
    void reserve(usize len, usize additional) {
        if (additional > inner.cap - len)
            inner = RawVecInner::do_reserve_and_handle(inner, len, additional, alignof(T), sizeof(T));
    }
    void reserve_exact(usize len, usize additional) {
        if (additional > inner.cap - len)
            inner = RawVecInner::reserve_exact_and_handle(inner, len, additional, elem_layout());
    }
    core::result::Result<core::Unit, TryReserveError> try_reserve(usize len, usize additional) {
        if (additional <= inner.cap - len) return core::Unit{};
        return inner.grow_amortized(len, additional, elem_layout());
    }
    core::result::Result<core::Unit, TryReserveError> try_reserve_exact(usize len, usize additional) {
        return inner.try_reserve_exact(len, additional, elem_layout());
    }

    // A moved-from or never-grown buffer owns nothing: no call for it.
    void drop() {
        if (inner.cap != 0) RawVecInner::deallocate(inner, alignof(T), sizeof(T));
    }
};


}  // namespace alloc::raw_vec
