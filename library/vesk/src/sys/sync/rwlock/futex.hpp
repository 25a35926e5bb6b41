// `vesk::sys::sync::rwlock::futex::RwLock`: the library's reader-writer
// lock, two futex words.
//
// state: bits 0-29 the count field (0 unlocked, 1..0x3ffffffe readers,
// 0x3fffffff write-held); bit 30 readers sleep on `state`; bit 31 writers
// sleep on `writer_notify`. writer_notify: a wrap-around counter that every
// writer wake-up increments first. Fast paths inline; slow paths exported.
#pragma once

#include <atomic>

#include <core/primitive.hpp>

namespace vesk::sys::sync::rwlock::futex {

inline constexpr u32 RW_COUNT_MASK = 0x3fffffff;
inline constexpr u32 RW_WRITE_HELD = 0x3fffffff;
inline constexpr u32 RW_READER_UNIT = 1;
inline constexpr u32 RW_READER_LIMIT = 0x3ffffffe;
inline constexpr u32 RW_READERS_PARKED = 0x40000000;
inline constexpr u32 RW_WRITERS_PARKED = 0x80000000;

struct RwLock {
    std::atomic<u32> state;
    std::atomic<u32> writer_notify;

    constexpr RwLock() : state(0), writer_notify(0) {}
    RwLock(const RwLock&) = delete;
    RwLock& operator=(const RwLock&) = delete;

    // One attempt while no waiter bit is set and fewer than the limit read
    // (state <= 0x3ffffffd). Acquire: readers see the last writer's data.
    KELM_INLINE void read() {
        u32 s = state.load(std::memory_order_relaxed);
        if (!(s <= RW_READER_LIMIT - 1 &&
              state.compare_exchange_weak(s, s + RW_READER_UNIT, std::memory_order_acquire,
                                          std::memory_order_relaxed)))
            read_contended();
    }

    // Release: orders the reader's accesses before a later writer's.
    KELM_INLINE void read_unlock() {
        u32 s = state.fetch_sub(RW_READER_UNIT, std::memory_order_release) - RW_READER_UNIT;
        // Last reader gone while writers wait (the readers bit may be set too).
        if ((s & ~RW_READERS_PARKED) == RW_WRITERS_PARKED) wake_writer_or_readers(s);
    }

    // Only from a completely clear word. Acquire: the writer sees every
    // earlier holder's accesses.
    KELM_INLINE void write() {
        u32 expected = 0;
        if (!state.compare_exchange_strong(expected, RW_WRITE_HELD, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            write_contended();
    }

    // Release: publishes the writer's data to the next acquirer; a waiter
    // bit left over means someone sleeps and must be woken.
    KELM_INLINE void write_unlock() {
        u32 s = state.fetch_sub(RW_WRITE_HELD, std::memory_order_release) - RW_WRITE_HELD;
        if (s & (RW_READERS_PARKED | RW_WRITERS_PARKED)) wake_writer_or_readers(s);
    }

    KELM_COLD void read_contended();
    KELM_COLD void write_contended();
    // Called with the state an unlock left behind (count field 0).
    KELM_COLD void wake_writer_or_readers(u32 state);
};
static_assert(sizeof(RwLock) == 8 && alignof(RwLock) == 4);

}  // namespace vesk::sys::sync::rwlock::futex
