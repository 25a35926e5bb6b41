#include <vesk/sys/thread_local/destructors/list.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

#include <stdlib.h>

#include <alloc/raw_vec.hpp>
#include <core/panic/location.hpp>
#include <vesk/sys/thread_local/guard/key.hpp>

namespace core::cell {
[[noreturn]] void panic_already_borrowed(const ::core::panic::location::Location* loc);
}  // namespace core::cell

namespace vesk::sys::thread_local_::destructors::list {

namespace {

struct Entry {
    void* data;
    Dtor dtor;
};

// A borrow-flagged vector {capacity, pointer, length}; only an exclusive
// borrow (-1) is ever taken. The flag guards against re-entry on the same
// thread (an allocator that registers a destructor while the list grows).
struct DtorList {
    isize borrow;
    usize cap;
    Entry* ptr;
    usize len;
};

__thread DtorList FALLBACK_DTOR_LIST = {0, 0, nullptr, 0};

constexpr usize MAX_ENTRIES = static_cast<usize>(0x7FFFFFFFFFFFFFFF) / sizeof(Entry);

void grow(DtorList& l) {
    usize want = l.cap * 2;
    if (want < l.cap + 1) want = l.cap + 1;
    if (want < 4) want = 4;
    if (want > MAX_ENTRIES)
        ::alloc::raw_vec::handle_error(::alloc::collections::TryReserveError::capacity_overflow());
    usize bytes = want * sizeof(Entry);
    void* p = l.ptr == nullptr ? ::malloc(bytes) : ::realloc(l.ptr, bytes);
    if (p == nullptr) ::alloc::raw_vec::handle_error(::alloc::collections::TryReserveError::alloc_error({bytes, 8}));
    l.ptr = static_cast<Entry*>(p);
    l.cap = want;
}

}  // namespace

void register_fallback(void* data, Dtor dtor) {
    DtorList& l = FALLBACK_DTOR_LIST;
    if (l.borrow != 0) {
        ::vesk::sys::pal::unix::fatal("the System allocator may not use TLS with destructors");
    }
    l.borrow = -1;
    ::vesk::sys::thread_local_::guard::key::enable();
    if (l.len == l.cap) grow(l);
    l.ptr[l.len++] = Entry{data, dtor};
    l.borrow = 0;
}

void run_fallback() {
    DtorList& l = FALLBACK_DTOR_LIST;
    for (;;) {
        if (l.borrow != 0) ::core::cell::panic_already_borrowed(KELM_HERE());
        l.borrow = -1;
        if (l.len == 0) break;  // keep the borrow for the release below
        Entry e = l.ptr[--l.len];
        l.borrow = 0;
        e.dtor(e.data);
    }
    if (l.ptr != nullptr) ::free(l.ptr);
    l.ptr = nullptr;
    l.cap = 0;
    l.len = 0;
    l.borrow = 0;
}

}  // namespace vesk::sys::thread_local_::destructors::list
