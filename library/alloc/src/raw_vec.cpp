// Capacity arithmetic and block management of the growable-buffer core.
#include <alloc/raw_vec.hpp>

#include <alloc/alloc.hpp>
#include <core/panicking.hpp>

namespace alloc::raw_vec {

using core::Unit;
using core::result::Err;
using core::result::Result;

namespace {

// Byte size of n elements, or none when it overflows or exceeds
// 2^63 - alignment (so the size rounded up to the alignment still fits a
// signed 64-bit size). Byte elements skip the multiplication.
inline bool checked_bytes(usize n, Layout elem, usize* out) {
    // Example of the limit below: with 8-byte elements aligned to 8, 2^60 - 1 elements take 2^63 -
    // 8 bytes and pass, while 2^60 take 2^63 and are refused.
    constexpr usize signed_max = static_cast<usize>(INT64_MAX);
    if (elem.size == 1 && elem.align == 1) {
        if (n > signed_max) return false;
        *out = n;
        return true;
    }
    // The product needs 128 bits: 2^61 + 1 elements of 8 bytes would wrap to just 8 in 64 bits and
    // pass the limit.
    u128 wide = static_cast<u128>(n) * elem.size;
    if ((wide >> 64) != 0) return false;
    usize bytes = static_cast<usize>(wide);
    if (bytes > signed_max + 1 - elem.align) return false;
    *out = bytes;
    return true;
}

// Common last step of growth: resizes the block through finish_grow and stores the result in the
// buffer.
inline Result<Unit, TryReserveError> store_grown(RawVecInner* self, usize new_cap, Layout elem) {
    Block current{self->ptr, self->cap * elem.size};
    // Without a block of its own, ptr is only the alignment value and must not reach the
    // reallocation call.
    bool owns = self->cap != 0 && elem.size != 0;
    auto r = RawVecInner::finish_grow(new_cap, elem, owns ? &current : nullptr);
    if (r.is_err()) return Err(r.error());
    // Both fields change only after success, so a failed growth leaves the old block and capacity
    // paired.
    self->ptr = r.value().ptr;
    self->cap = new_cap;
    return Unit{};
}

}  // namespace

Result<Block, TryReserveError> RawVecInner::finish_grow(usize new_cap, Layout elem, const Block* current) {
    usize bytes;
    if (!checked_bytes(new_cap, elem, &bytes)) return Err(TryReserveError::capacity_overflow());
    u8* p;
    if (current != nullptr) {
        // The old byte size and alignment must be those the block was allocated with. After
        // success only the returned pointer is valid, because the block may have moved.
        p = __kelmc::__kelm_realloc(current->ptr, current->bytes, elem.align, bytes);
    } else if (bytes == 0) {
        // A request for zero bytes allocates nothing and yields the alignment as a non-null
        // placeholder pointer.
        return Block{reinterpret_cast<u8*>(elem.align), 0};
    } else {
        p = ::alloc::alloc::alloc_fresh({bytes, elem.align});
    }
    if (p == nullptr) return Err(TryReserveError::alloc_error({bytes, elem.align}));
    return Block{p, bytes};
}

Result<Unit, TryReserveError> RawVecInner::grow_amortized(usize len, usize additional, Layout elem) {
    if (elem.size == 0) return Err(TryReserveError::capacity_overflow());
    usize needed;
    if (__builtin_add_overflow(len, additional, &needed)) return Err(TryReserveError::capacity_overflow());
    // cap never exceeds the signed limit, so doubling cannot overflow.
    usize cap = 2 * this->cap > needed ? 2 * this->cap : needed;
    // The minimum spares small buffers a series of tiny growths. With 8-byte elements, an empty
    // buffer asked for 1 gets 4; at capacity 4 and length 4, one more gives 8, while 20 more give
    // 24.
    usize min = min_non_zero_cap(elem.size);
    if (cap < min) cap = min;
    return store_grown(this, cap, elem);
}

Result<Unit, TryReserveError> RawVecInner::try_reserve_exact(usize len, usize additional, Layout elem) {
    // Relies on len <= cap; otherwise the subtraction would wrap and report room that is not
    // there.
    if (additional <= this->cap - len) return Unit{};
    if (elem.size == 0) return Err(TryReserveError::capacity_overflow());
    usize needed;
    if (__builtin_add_overflow(len, additional, &needed)) return Err(TryReserveError::capacity_overflow());
    // The capacity is not doubled, so filling a buffer through repeated exact reservations of one
    // element reallocates each time.
    return store_grown(this, needed, elem);
}

KELM_NOINLINE RawVecInner RawVecInner::do_reserve_and_handle(RawVecInner b, usize len, usize additional,
                                                             usize elem_align, usize elem_size) {
    auto r = b.grow_amortized(len, additional, {elem_size, elem_align});
    if (r.is_err()) handle_error(r.error());
    // Only the local copy was updated. The caller must store the returned buffer, as its old
    // pointer may refer to a block that has moved.
    return b;
}

KELM_NOINLINE RawVecInner RawVecInner::reserve_exact_and_handle(RawVecInner b, usize len, usize additional,
                                                               Layout elem) {
    auto r = b.try_reserve_exact(len, additional, elem);
    if (r.is_err()) handle_error(r.error());
    return b;
}

KELM_NOINLINE RawVecInner RawVecInner::grow_one(RawVecInner b, Layout elem) {
    if (elem.size == 0) handle_error(TryReserveError::capacity_overflow());
    // 2 * cap >= cap + 1 for cap >= 1; finish_grow's size test bounds it.
    usize cap = 2 * b.cap;
    // Byte buffers go from 0 to 8 to 16, elements of up to 1024 bytes from 0 to 4 to 8, and larger
    // ones from 0 to 1 to 2.
    usize min = min_non_zero_cap(elem.size);
    if (cap < min) cap = min;
    auto r = store_grown(&b, cap, elem);
    if (r.is_err()) handle_error(r.error());
    return b;
}

void RawVecInner::deallocate(RawVecInner b, usize elem_align, usize elem_size) {
    // The size is rebuilt from the capacity, so the caller must pass the same element layout used
    // for allocation. The buffer came by value: the caller's copy keeps the freed pointer and must
    // not be used or dropped again.
    if (elem_size != 0 && b.cap != 0) __kelmc::__kelm_dealloc(b.ptr, b.cap * elem_size, elem_align);
}

Result<RawVecInner, TryReserveError> RawVecInner::try_allocate_in(usize capacity, AllocInit init,
                                                                  Layout elem) {
    usize bytes;
    if (!checked_bytes(capacity, elem, &bytes)) return Err(TryReserveError::capacity_overflow());
    // No block is needed for zero bytes; the returned buffer has capacity 0, which later tells
    // deallocate to free nothing.
    if (bytes == 0) return dangling(elem.align);
    u8* p = init == AllocInit::Zeroed ? ::alloc::alloc::alloc_fresh_zeroed({bytes, elem.align})
                                      : ::alloc::alloc::alloc_fresh({bytes, elem.align});
    if (p == nullptr) return Err(TryReserveError::alloc_error({bytes, elem.align}));
    // The capacity stored is the one requested, with no rounding up, so cap times the element size
    // equals the allocated bytes.
    return RawVecInner{capacity, p};
}

RawVecInner RawVecInner::allocate_in(usize capacity, AllocInit init, Layout elem) {
    auto r = try_allocate_in(capacity, init, elem);
    if (r.is_err()) handle_error(r.error());
    return r.value();
}

// Emits the byte instance here even though the method is defined inline in the class.
template void RawVec<u8>::grow_one();

KELM_COLD void handle_error(TryReserveError e) {
    // This call does not return, so the {0, 0} marker never reaches the allocation-failure handler
    // as if it were a real layout.
    if (e.is_capacity_overflow()) capacity_overflow();
    ::alloc::alloc::handle_alloc_error(e.layout);
}

KELM_COLD void capacity_overflow() {
    core::panicking::panic("capacity overflow", KELM_HERE());
}

}  // namespace alloc::raw_vec
