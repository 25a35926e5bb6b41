// `vesk::sync::barrier::Barrier`: a rendezvous of a fixed number of threads.
// Each generation ends when its num_threads-th thread arrives; that thread
// is the generation's one leader and starts the next generation.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>
#include <vesk/sys/sync/condvar/futex.hpp>
#include <vesk/sys/sync/mutex/futex.hpp>

namespace vesk::sync::barrier {

// Guarded by the barrier's mutex.
struct BarrierState {
    usize count;          // threads arrived in the current generation
    usize generation_id;
};

struct BarrierWaitResult {
    bool is_leader;
};

struct Barrier {
    ::vesk::sys::sync::mutex::futex::Mutex lock;  // not poisoning
    BarrierState state;
    ::vesk::sys::sync::condvar::futex::Condvar cvar;
    usize num_threads;

    constexpr explicit Barrier(usize n) : lock(), state{0, 0}, cvar(), num_threads(n) {}
    Barrier(const Barrier&) = delete;
    Barrier& operator=(const Barrier&) = delete;

    // Blocks until num_threads threads have called wait in this generation.
    // A barrier for 0 or 1 threads returns at once, always as leader.
    BarrierWaitResult wait();
};

}  // namespace vesk::sync::barrier

namespace core::fmt {
// "Barrier { .. }".
template <>
struct Debug<::vesk::sync::barrier::Barrier> {
    static bool fmt(const void* value, Formatter& f);
};
// BarrierWaitResult { is_leader: <bool> }.
template <>
struct Debug<::vesk::sync::barrier::BarrierWaitResult> {
    static bool fmt(const void* value, Formatter& f);
};
}  // namespace core::fmt
