#include <vesk/sys/sync/rwlock/futex.hpp>

#include <core/panicking.hpp>
#include <vesk/sys/pal/unix/futex.hpp>

namespace vesk::sys::sync::rwlock::futex {

namespace {

namespace pal = ::vesk::sys::pal::unix::futex;

KELM_INLINE u32 count(u32 s) { return s & RW_COUNT_MASK; }
KELM_INLINE bool has_waiters(u32 s) { return (s & (RW_READERS_PARKED | RW_WRITERS_PARKED)) != 0; }

// A reader may join now: room for one more and nobody waits.
KELM_INLINE bool is_read_lockable(u32 s) { return count(s) < RW_READER_LIMIT && !has_waiters(s); }

// After one sleep a reader also joins other readers while only writers
// wait, so a stream of woken readers is not sent back to sleep.
KELM_INLINE bool is_read_lockable_after_wakeup(u32 s) {
    return count(s) > 0 && count(s) < RW_READER_LIMIT && (s & RW_READERS_PARKED) == 0;
}

// Relaxed loads in the spins: the value only decides the next attempt;
// every acquisition is an acquire compare-and-swap of its own.
template <class Stop>
KELM_INLINE u32 spin_until(const std::atomic<u32>& state, Stop stop) {
    u32 s = state.load(std::memory_order_relaxed);
    for (int left = 100; !stop(s) && left > 0; left--) {
        pal::spin_loop_hint();
        s = state.load(std::memory_order_relaxed);
    }
    return s;
}

// Readers spin only while the lock is write-held with nobody waiting.
KELM_INLINE u32 spin_read(const std::atomic<u32>& state) {
    return spin_until(state, [](u32 s) { return s != RW_WRITE_HELD; });
}

// Writers spin while the lock is held and no writer has parked yet.
KELM_INLINE u32 spin_write(const std::atomic<u32>& state) {
    return spin_until(state, [](u32 s) { return count(s) == 0 || (s & RW_WRITERS_PARKED) != 0; });
}

[[noreturn]] KELM_COLD void too_many_readers() {
    ::core::panicking::panic("too many active read locks on RwLock", KELM_HERE());
}

[[noreturn]] KELM_COLD void not_unlocked() {
    ::core::panicking::panic("assertion failed: is_unlocked(state)", KELM_HERE());
}

}  // namespace

void RwLock::read_contended() {
    u32 s = spin_read(state);
    bool has_slept = false;
    for (;;) {
        if (is_read_lockable(s) || (has_slept && is_read_lockable_after_wakeup(s))) {
            // Acquire: the read lock is taken here. Failure reloads s.
            if (state.compare_exchange_weak(s, s + RW_READER_UNIT, std::memory_order_acquire,
                                            std::memory_order_relaxed))
                return;
            continue;
        }
        if (count(s) == RW_READER_LIMIT) too_many_readers();
        // Announce the sleep before taking it, so the unlocker wakes us.
        // Relaxed: the bit carries no data.
        if ((s & RW_READERS_PARKED) == 0 &&
            !state.compare_exchange_weak(s, s | RW_READERS_PARKED, std::memory_order_relaxed,
                                         std::memory_order_relaxed))
            continue;
        pal::futex_wait(&state, s | RW_READERS_PARKED, ::core::option::None);
        s = spin_read(state);
        has_slept = true;
    }
}

void RwLock::write_contended() {
    u32 s = spin_write(state);
    // Once this writer has slept it may not be the only one: it keeps the
    // writers bit set when it acquires, so its unlock wakes the next.
    u32 extra = 0;
    for (;;) {
        if (count(s) == 0) {
            // Acquire: the write lock is taken here; the waiter bits stay.
            if (state.compare_exchange_weak(s, s | RW_WRITE_HELD | extra, std::memory_order_acquire,
                                            std::memory_order_relaxed))
                return;
            continue;
        }
        if ((s & RW_WRITERS_PARKED) == 0 &&
            !state.compare_exchange_weak(s, s | RW_WRITERS_PARKED, std::memory_order_relaxed,
                                         std::memory_order_relaxed))
            continue;
        extra = RW_WRITERS_PARKED;
        // Acquire pairs with the release increment of a waker: a wake-up
        // between this load and the sleep changes the counter, so the
        // futex call returns at once; and the state read after it (not
        // before) sees what the waker cleared.
        u32 seq = writer_notify.load(std::memory_order_acquire);
        s = state.load(std::memory_order_relaxed);
        if (count(s) == 0 || (s & RW_WRITERS_PARKED) == 0) continue;
        pal::futex_wait(&writer_notify, seq, ::core::option::None);
        s = spin_write(state);
    }
}

void RwLock::wake_writer_or_readers(u32 s) {
    if (count(s) != 0) not_unlocked();
    // Bumps the counter (release: publishes the cleared state to the
    // writer's acquire load) and wakes one writer; true when one woke.
    auto wake_writer = [this]() {
        writer_notify.fetch_add(1, std::memory_order_release);
        return pal::futex_wake(&writer_notify);
    };
    // The state changes below are plain (relaxed) compare-and-swaps: they
    // carry no data, only who sleeps.
    if (s == RW_WRITERS_PARKED) {
        if (state.compare_exchange_strong(s, 0, std::memory_order_relaxed, std::memory_order_relaxed)) {
            wake_writer();
            return;
        }
        // s is now the value seen; a reader may have parked meanwhile.
    }
    if (s == (RW_READERS_PARKED | RW_WRITERS_PARKED)) {
        if (!state.compare_exchange_strong(s, RW_READERS_PARKED, std::memory_order_relaxed,
                                           std::memory_order_relaxed))
            return;
        if (wake_writer()) return;
        // No writer was asleep after all: wake the readers at once.
        s = RW_READERS_PARKED;
    }
    if (s == RW_READERS_PARKED) {
        if (state.compare_exchange_strong(s, 0, std::memory_order_relaxed, std::memory_order_relaxed))
            pal::futex_wake_all(&state);
    }
}

}  // namespace vesk::sys::sync::rwlock::futex
