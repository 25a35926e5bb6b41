// Panic counts: how many panics are in flight in the process and on the
// calling thread.
//
// A panic is in flight from `increase` (when it is raised) until the
// `decrease` of the catch that stops it.
#pragma once

#include <atomic>

#include <core/primitive.hpp>

namespace vesk::panicking::panic_count {

// Bits 0..62: panics in flight in the whole process. Bit 63 is
// ABORT_ON_PANIC_BIT, set once in a forked child (by process spawning) and
// never cleared: every later panic aborts before any hook runs.
extern std::atomic<usize> GLOBAL_PANIC_COUNT;
inline constexpr usize ABORT_ON_PANIC_BIT = static_cast<usize>(1) << 63;

struct LocalPanicCount {
    usize count;   // panics in flight on this thread
    bool in_hook;  // true while this thread runs its panic hook
};

// Why `increase` refused to count a panic; the panic then aborts.
enum class PanicAbortReason : u8 { AbortBitSet = 0, PanicInsideHook = 1, None = 2 };

// Adds the panic to both counts and records whether its hook is about to
// run. Returns AbortBitSet or PanicInsideHook (leaving the thread's count
// unchanged) when the panic must abort, None otherwise.
PanicAbortReason increase(bool run_panic_hook);
// A catch: both counts lose one and the in-hook flag is cleared.
void decrease();
// A payload raised again: both counts gain one, with no abort check, so the
// catch's decrease balances it; from inside the thread's hook nothing is
// added (the hook's own panic is the one in flight).
void increase_for_resume();
// The hook returned: the in-hook flag is cleared.
void finished_panic_hook();
// Panics in flight on the calling thread.
usize get_count();
// The thread's count is 0 (the thread-local half of count_is_zero).
bool is_zero_slow_path();

// True when no panic is in flight on this thread. The process-wide word is
// read first (relaxed: a thread's own increments are always visible to
// itself, and another thread's panics cannot make this thread's count
// non-zero), so the thread-local is touched only while some panic is in
// flight somewhere.
KELM_INLINE bool count_is_zero() {
    if ((GLOBAL_PANIC_COUNT.load(std::memory_order_relaxed) & ~ABORT_ON_PANIC_BIT) == 0) return true;
    return is_zero_slow_path();
}

}  // namespace vesk::panicking::panic_count

namespace vesk::panicking {
// The calling thread has a panic in flight (for poisoning guards, set_hook
// and take_hook).
KELM_INLINE bool panicking() { return !panic_count::count_is_zero(); }
}  // namespace vesk::panicking
