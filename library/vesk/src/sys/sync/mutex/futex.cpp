#include <vesk/sys/sync/mutex/futex.hpp>

#include <vesk/sys/pal/unix/futex.hpp>

namespace vesk::sys::sync::mutex::futex {

namespace {

namespace pal = ::vesk::sys::pal::unix::futex;

// Between re-reads: nothing on x86-64, whose pause instruction lasts long
// enough on current cores that 100 re-reads would spin for microseconds,
// keeping contending threads awake on the lock's line where sleeping costs
// less; the spin-loop hint elsewhere.
KELM_INLINE void between_reads() {
#if !defined(__x86_64__)
    pal::spin_loop_hint();
#endif
}

// Re-reads the word while it reads exactly Locked, at most 100 more times,
// and returns the last value. Relaxed: a value seen here only decides what
// to try next; every acquisition is an acquire operation of its own.
KELM_INLINE u32 spin(const std::atomic<u32>& word) {
    u32 s = word.load(std::memory_order_relaxed);
    for (int left = 100; s == 1 && left > 0; left--) {
        between_reads();
        s = word.load(std::memory_order_relaxed);
    }
    return s;
}

}  // namespace

void Mutex::lock_contended() {
    u32 s = spin(futex);
    if (s == 0) {
        // Nobody waits: take it as plain Locked. Failure leaves the value
        // seen in s.
        if (futex.compare_exchange_strong(s, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    }
    for (;;) {
        // Marking the word Contended before sleeping makes the holder's
        // unlock wake us. Acquire: when the old value was 0 this swap is
        // the acquisition. The word stays 2, so our own unlock wakes one
        // possible sleeper.
        if (s != 2 && futex.exchange(2, std::memory_order_acquire) == 0) return;
        pal::futex_wait(&futex, 2, ::core::option::None);
        s = spin(futex);
    }
}

void Mutex::wake() { pal::futex_wake(&futex); }

}  // namespace vesk::sys::sync::mutex::futex
