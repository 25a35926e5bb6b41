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

inline std::atomic<long> waits{0};
inline std::atomic<long> wakes{0};
inline std::atomic<const void*> watched{nullptr};

// Starts counting calls on `word` only (null: on every word).
inline void watch(const void* word) {
    watched.store(word);
    waits.store(0);
    wakes.store(0);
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
            if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET) futex_count::waits++;
            if (op == FUTEX_WAKE) futex_count::wakes++;
        }
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
