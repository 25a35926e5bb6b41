// The two Linux futex operations every blocking lock of the library is
// built on. Futex words are naturally aligned 32-bit atomics private to the
// process; every call carries FUTEX_PRIVATE_FLAG.
//
// Only the platform layer's own sources include this header (it pulls in
// the C library's system-call interface).
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <atomic>

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/time.hpp>
#include <vesk/sys/pal/unix/time.hpp>

namespace vesk::sys::pal::unix::futex {

using Futex = std::atomic<u32>;
static_assert(sizeof(Futex) == 4 && alignof(Futex) == 4);

// Sleeps while `*word` equals `expected`, at most until `timeout` has passed
// (measured on CLOCK_MONOTONIC from now; an absent or overflowing timeout
// waits without limit). Returns false only when the timeout elapsed: a
// change of the word, a wake-up, a spurious return or any failure other
// than EINTR (which re-enters the wait with the same deadline) gives true.
inline bool futex_wait(const Futex* word, u32 expected,
                       const ::core::option::Option<::core::time::Duration>& timeout) {
    // The deadline is fixed once, before the first sleep.
    ::core::option::Option<::vesk::sys::pal::unix::time::Timespec> deadline =
        ::vesk::sys::pal::unix::time::monotonic_deadline(timeout);
    struct timespec ts;
    const struct timespec* tsp = nullptr;
    if (deadline) {
        ts.tv_sec = static_cast<time_t>(deadline->tv_sec);
        ts.tv_nsec = static_cast<long>(deadline->tv_nsec);
        tsp = &ts;
    }
    for (;;) {
        // Relaxed: the caller re-reads the word with the ordering it needs
        // after this returns; this load only avoids a pointless call.
        if (word->load(std::memory_order_relaxed) != expected) return true;
        long r = ::syscall(SYS_futex, word, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, tsp, nullptr,
                           FUTEX_BITSET_MATCH_ANY);
        if (r >= 0) return true;
        int e = errno;
        if (e == EINTR) continue;
        return e != ETIMEDOUT;
    }
}

// Wakes at most one sleeper; true when one was woken.
bool futex_wake(const Futex* word);

// Wakes every sleeper.
void futex_wake_all(const Futex* word);

// A processor hint for the bounded spin loops before a sleep.
KELM_INLINE void spin_loop_hint() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__powerpc64__)
    // "or 27,27,27": lower this hardware thread's priority while it spins.
    asm volatile("or 27,27,27" ::: "memory");
#endif
}

}  // namespace vesk::sys::pal::unix::futex

#pragma pop_macro("unix")
