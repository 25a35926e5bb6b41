// Poisoning: a lock remembers that a thread panicked while holding it.
//
// A guard records whether its thread was already panicking when it took the
// lock; when it is released during a panic that began after that, it sets
// the lock's poison flag. The flag is never cleared by locking. A poisoned
// lock is still acquired: the guard comes back inside a PoisonError so the
// caller decides what to do.
#pragma once

#include <atomic>
#include <utility>

#include <core/primitive.hpp>
#include <core/result.hpp>
#include <vesk/panicking/panic_count.hpp>

namespace vesk::sync::poison {

// True when the calling thread has a panic in flight: the global count
// (without its abort bit) is nonzero and so is this thread's. The global
// count is read first, so a process with no panic in flight touches no
// thread-local storage here.
KELM_INLINE bool thread_is_panicking() { return ::vesk::panicking::panicking(); }

// What a guard remembers about its thread at acquisition.
struct Guard {
    bool panicking;
};

// The poison flag of a lock: one byte, 0 clear, 1 poisoned.
struct Flag {
    // Relaxed: the flag is written only under the lock it belongs to, whose
    // release/acquire orders it for the next holder; a read without the
    // lock (is_poisoned) is only a snapshot.
    std::atomic<u8> failed;

    constexpr Flag() : failed(0) {}

    bool get() const { return failed.load(std::memory_order_relaxed) != 0; }

    // Called right after the lock was taken.
    Guard guard() const { return Guard{thread_is_panicking()}; }

    // Called right before the lock is released.
    void done(const Guard& g) {
        if (!g.panicking && thread_is_panicking()) failed.store(1, std::memory_order_relaxed);
    }
};
static_assert(sizeof(Flag) == 1);

// A lock result whose lock was poisoned; it still holds the guard.
template <class G>
struct PoisonError {
    G guard;

    explicit PoisonError(G&& g) : guard(std::move(g)) {}
    G& get_ref() { return guard; }
    G into_inner() { return std::move(guard); }
};

template <class G>
using LockResult = ::core::result::Result<G, PoisonError<G>>;

}  // namespace vesk::sync::poison
