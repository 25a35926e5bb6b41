// `vesk::sys::sync::condvar::futex::Condvar`: a condition variable over the
// futex mutex, one futex word holding a wrap-around sequence counter that
// every notification increments. Condition variables never spin.
#pragma once

#include <atomic>

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/time.hpp>
#include <vesk/sys/sync/mutex/futex.hpp>

namespace vesk::sys::sync::condvar::futex {

struct Condvar {
    std::atomic<u32> futex;

    constexpr Condvar() : futex(0) {}
    Condvar(const Condvar&) = delete;
    Condvar& operator=(const Condvar&) = delete;

    void notify_one();
    void notify_all();

    // The caller holds `mutex`; returns with it held again. Spurious
    // wake-ups are possible.
    void wait(::vesk::sys::sync::mutex::futex::Mutex& mutex);
    // False when the wait ended by timeout. A timeout whose deadline does
    // not fit the clock waits without limit.
    bool wait_timeout(::vesk::sys::sync::mutex::futex::Mutex& mutex, ::core::time::Duration timeout);
    bool wait_optional_timeout(::vesk::sys::sync::mutex::futex::Mutex& mutex,
                               ::core::option::Option<::core::time::Duration> timeout);
};
static_assert(sizeof(Condvar) == 4);

}  // namespace vesk::sys::sync::condvar::futex
