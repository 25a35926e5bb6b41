// `vesk::sys::sync::mutex::futex::Mutex`: the library's blocking mutex, one
// 32-bit futex word.
//
// Word values: 0 Unlocked; 1 Locked (no thread sleeps on it); 2 Contended
// (held, sleepers may exist, so the unlocker must wake one). The fast paths
// are one atomic operation each and inline at every call site; the
// exported functions are the slow paths.
#pragma once

#include <atomic>

#include <core/primitive.hpp>

namespace vesk::sys::sync::mutex::futex {

enum class FutexLockState : u32 { Unlocked = 0, Locked = 1, Contended = 2 };

struct Mutex {
    std::atomic<u32> futex;

    constexpr Mutex() : futex(0) {}
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // One compare-and-swap 0 -> 1; false means the mutex is held.
    // Acquire on success: the critical section sees everything the last
    // holder wrote before its release.
    KELM_INLINE bool try_lock() {
        u32 expected = 0;
        return futex.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    KELM_INLINE void lock() {
        if (!try_lock()) lock_contended();
    }

    // Release: publishes the critical section to the next acquirer. Only
    // a word that read Contended needs a wake call.
    KELM_INLINE void unlock() {
        if (futex.exchange(0, std::memory_order_release) == 2) wake();
    }

    // Spins up to 100 re-reads while the word reads Locked, then marks it
    // Contended and sleeps until it takes the lock (leaving the word at 2).
    KELM_COLD void lock_contended();
    // Wakes one sleeper (the result of the wake is not needed).
    KELM_COLD void wake();
};
static_assert(sizeof(Mutex) == 4 && alignof(Mutex) == 4);

}  // namespace vesk::sys::sync::mutex::futex
