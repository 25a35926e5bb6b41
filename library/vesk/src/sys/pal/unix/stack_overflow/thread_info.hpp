// Per-thread records of where each thread's stack guard lies, read by the
// SIGSEGV/SIGBUS handler to tell a stack overflow from any other fault.
//
// A thread is identified by the address __errno_location returns on it.
// Writers (threads starting and ending) serialise on
// OVERFLOW_INFO_WRITER_MUTEX and then take OVERFLOW_INFO_SPIN for the map
// change; the handler takes only the spin word, with a bounded number of
// tries, and only reads the map (no allocation, no blocking lock).
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <atomic>

#include <alloc/collections/btree/map.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace vesk::sys::pal::unix::stack_overflow::thread_info {

struct GuardRange {
    usize start;
    usize end;  // a fault address in [start, end) is an overflow
};

struct ThreadInfo {
    // Owned copy of the thread's name (no NUL); null when it has none.
    u8* name_ptr;
    usize name_len;
    GuardRange guard_range;
    u64 os_tid;

    ::core::option::Option<::core::Str> name() const {
        if (name_ptr == nullptr) return ::core::option::None;
        return ::core::Str(name_ptr, name_len);
    }
};

using InfoMap = ::alloc::collections::btree::map::BTreeMap<usize, ThreadInfo>;

// 0 when free, else the identity of the thread that holds the map.
extern std::atomic<usize> OVERFLOW_INFO_SPIN;

// The calling thread's identity.
usize current_identity();

// Records the calling thread's guard range, its kernel id and its name
// (no thread record is created); replaces an earlier record of the thread.
void set_current_info(usize start, usize end);

// Removes the calling thread's record, if any.
void remove_current_info();

// For the handler, with OVERFLOW_INFO_SPIN held: the record of `identity`,
// null when there is none. Reads only.
const ThreadInfo* lookup_locked(usize identity);

// Stores 0 into OVERFLOW_INFO_SPIN (release) when dropped.
struct UnlockOnDrop {
    ~UnlockOnDrop() { OVERFLOW_INFO_SPIN.store(0, std::memory_order_release); }
};

}  // namespace vesk::sys::pal::unix::stack_overflow::thread_info

#pragma pop_macro("unix")
