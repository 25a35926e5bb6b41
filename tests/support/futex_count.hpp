// Counts the futex system calls the library makes: the including test
// program defines its own `syscall`, which takes precedence over the C
// library's for the library's calls, counts futex waits and wakes on the
// watched word (or on any word when none is watched) and forwards every
// call to the C library. Include it in one source file per test program.
#pragma once

#include <dlfcn.h>
#include <linux/futex.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace futex_count {

// Each thread counts on its own cache line, so that counting adds no
// contended line to the calls it counts; the totals sum the threads that
// counted since the last watch().
struct alignas(64) Slot {
    std::atomic<long> waits{0};
    std::atomic<long> wakes{0};
};
inline constexpr int SLOTS = 64;
inline Slot slots[SLOTS];
inline std::atomic<int> next_slot{0};
inline std::atomic<const void*> watched{nullptr};

inline Slot& my_slot() {
    static thread_local int index = next_slot.fetch_add(1, std::memory_order_relaxed) % SLOTS;
    return slots[index];
}

// One count summed over the threads' slots.
struct Total {
    std::atomic<long> Slot::*count;
    long load() const {
        long n = 0;
        for (Slot& s : slots) n += (s.*count).load(std::memory_order_relaxed);
        return n;
    }
};
inline const Total waits{&Slot::waits};
inline const Total wakes{&Slot::wakes};

// Starts counting calls on `word` only (null: on every word).
inline void watch(const void* word) {
    watched.store(word);
    for (Slot& s : slots) {
        s.waits.store(0, std::memory_order_relaxed);
        s.wakes.store(0, std::memory_order_relaxed);
    }
}

}  // namespace futex_count

extern "C" long syscall(long number, ...) noexcept {
    using Real = long (*)(long, ...);
    // Not a guarded local static: the C++ runtime's guard waits through
    // syscall(SYS_futex), so a second thread arriving during the first
    // lookup would re-enter this function without end. Racing lookups are
    // harmless: each finds the same function.
    static std::atomic<Real> real_fn{nullptr};
    Real real = real_fn.load(std::memory_order_relaxed);
    if (real == nullptr) {
        real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "syscall"));
        real_fn.store(real, std::memory_order_relaxed);
    }
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_futex) {
        const void* w = futex_count::watched.load();
        if (w == nullptr || w == reinterpret_cast<const void*>(a[0])) {
            int op = static_cast<int>(a[1]) & ~FUTEX_PRIVATE_FLAG;
            futex_count::Slot& slot = futex_count::my_slot();
            if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET) slot.waits.fetch_add(1, std::memory_order_relaxed);
            if (op == FUTEX_WAKE) slot.wakes.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
