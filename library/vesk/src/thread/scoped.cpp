/*
 * Keeps the count of a scope's running threads and wakes the owner when it falls to zero. Each
 * successful increment needs one matching decrement, which also records a panic.
 */
#include <vesk/thread/scoped.hpp>

#include <core/fmt/builders.hpp>
#include <core/panicking.hpp>

namespace vesk::thread::scoped {

void ScopeData::increment_num_running_threads(const ::core::panic::location::Location* loc) const {
    // Relaxed: the count only has to reach 0 after every decrement, which
    // carry the ordering.
    usize old = num_running_threads.fetch_add(1, std::memory_order_relaxed);
    // The test sees the count before the addition: 2^63 - 1 still passes, 2^63 reads as negative
    // and panics.
    if (static_cast<isize>(old) < 0) overflow(loc);
}

void ScopeData::overflow(const ::core::panic::location::Location* loc) const {
    // Takes back the increment just made, so the count again covers real threads only.
    decrement_num_running_threads(false);
    ::core::panicking::panic("too many running threads in thread scope", loc);
}

void ScopeData::decrement_num_running_threads(bool panicked) const {
    // Relaxed store, published by the release decrement below.
    if (panicked) a_thread_panicked.store(true, std::memory_order_relaxed);
    // An old value of 1 means the count is now 0. main_thread is read after that, so the caller
    // must still keep this ScopeData alive.
    if (num_running_threads.fetch_sub(1, std::memory_order_release) == 1) main_thread.unpark();
}

}  // namespace vesk::thread::scoped

bool core::fmt::Debug<::vesk::thread::scoped::Scope>::fmt(const void* value, Formatter& f) {
    const auto& d = *static_cast<const ::vesk::thread::scoped::Scope*>(value)->data;
    // Two separate relaxed loads: the printed pair need not belong to one moment.
    usize running = d.num_running_threads.load(std::memory_order_relaxed);
    bool panicked = d.a_thread_panicked.load(std::memory_order_relaxed);
    return f.debug_struct("Scope")
        .field("num_running_threads", running)
        .field("a_thread_panicked", panicked)
        .field("main_thread", d.main_thread)
        .finish_non_exhaustive();
}
