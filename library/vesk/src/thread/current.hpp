// Start-up calls vesk::thread::current::id::get_or_init(): it returns the
// calling thread's id from the thread-local vesk::thread::current::id::ID,
// allocating one (ThreadId::new_) and storing it there when it is still 0.
//
// The calling thread's identity: its id and its registered thread record.
// Both thread-locals are touched only by their own thread.
#pragma once

#include <core/primitive.hpp>
#include <vesk/thread/id.hpp>
#include <vesk/thread/thread.hpp>

namespace vesk::thread::current {

namespace id {

// This thread's id; 0 until assigned, never changed afterwards.
// Initial-exec: the library is always loaded with the program, never
// opened later, so its thread-locals sit in the static TLS block and the
// id is one load from the thread pointer instead of a __tls_get_addr call
// on every lock of a standard stream.
extern __thread u64 ID __attribute__((tls_model("initial-exec")));

// The thread's id, assigned from the process-wide counter on first need.
::vesk::thread::id::ThreadId get_or_init();

// Inline fast path of get_or_init for callers inside the library.
KELM_INLINE ::vesk::thread::id::ThreadId get_or_init_inline() {
    u64 v = ID;
    if (v != 0) return ::vesk::thread::id::ThreadId{v};
    return get_or_init();
}

}  // namespace id

// The values of CURRENT below 3; any other value is the address of the
// registered record's Inner, and the registration owns one strong
// reference to it.
enum class CurrentSlot : usize { Unset = 0, Initialising = 1, Destroyed = 2 };
inline constexpr usize CURRENT_UNSET = 0;
inline constexpr usize CURRENT_INITIALISING = 1;
inline constexpr usize CURRENT_DESTROYED = 2;

extern __thread usize CURRENT;

KELM_INLINE bool is_record(usize c) { return c > CURRENT_DESTROYED; }

// The calling thread's record, created and registered on first use. Panics
// "use of vesk::thread::current() is not possible after the thread's local
// data has been destroyed" once the thread's locals are gone.
::vesk::thread::thread::Thread current();

// As current(), but after thread-local destruction a fresh unnamed record
// (not registered) with the thread's id.
::vesk::thread::thread::Thread current_or_unnamed();

// Slow path of both, given the CURRENT value that was observed.
::vesk::thread::thread::Thread init_current(usize observed);

// The calling thread's name without creating a record: the registered
// record's name (its stored name, or "main" for the start-up thread);
// without a record, "main" when the thread's id is the start-up thread's;
// else none. What the panic and stack-overflow reports print.
::core::option::Option<::core::Str> current_name();

// Registers `record` as this thread's record, as a spawned thread's start
// routine does: only when nothing is registered and the thread's id is 0 or
// already the record's. Returns false (changing nothing) otherwise.
bool set_current(::vesk::thread::thread::Thread record);

}  // namespace vesk::thread::current
