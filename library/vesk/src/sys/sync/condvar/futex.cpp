#include <vesk/sys/sync/condvar/futex.hpp>

#include <vesk/sys/pal/unix/futex.hpp>

namespace vesk::sys::sync::condvar::futex {

namespace pal = ::vesk::sys::pal::unix::futex;
using ::vesk::sys::sync::mutex::futex::Mutex;

// Increments are relaxed: the mutex orders the data the condition is
// about; the counter only has to change so a sleeper does not sleep on.
void Condvar::notify_one() {
    futex.fetch_add(1, std::memory_order_relaxed);
    pal::futex_wake(&futex);
}

void Condvar::notify_all() {
    futex.fetch_add(1, std::memory_order_relaxed);
    pal::futex_wake_all(&futex);
}

void Condvar::wait(Mutex& mutex) { wait_optional_timeout(mutex, ::core::option::None); }

bool Condvar::wait_timeout(Mutex& mutex, ::core::time::Duration timeout) {
    return wait_optional_timeout(mutex, timeout);
}

bool Condvar::wait_optional_timeout(Mutex& mutex, ::core::option::Option<::core::time::Duration> timeout) {
    // Relaxed is enough: the load stays before the mutex's release below,
    // and a notifier that changes the condition must take the mutex after
    // that release, so its increment comes later in the counter's order
    // and the futex wait sees a different value.
    u32 seq = futex.load(std::memory_order_relaxed);
    mutex.unlock();
    bool r = pal::futex_wait(&futex, seq, timeout);
    mutex.lock();
    return r;
}

}  // namespace vesk::sys::sync::condvar::futex
