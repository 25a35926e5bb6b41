/*
 * Threads meet under one mutex: early arrivals sleep on the condition variable until the last one
 * changes the generation number and wakes them.
 */
#include <vesk/sync/barrier.hpp>

#include <core/fmt/builders.hpp>

namespace vesk::sync::barrier {

BarrierWaitResult Barrier::wait() {
    lock.lock();
    usize local = state.generation_id;
    state.count += 1;
    bool leader;
    // With num_threads 3, arrivals 1 and 2 sleep and arrival 3 leads; with 0 or 1, the first
    // arrival already fails this test.
    if (state.count < num_threads) {
        // Re-check after every wake-up: only a new generation releases us.
        while (state.generation_id == local) cvar.wait(lock);
        leader = false;
    } else {
        state.count = 0;
        // Sleepers watch this number, not count, since a released thread may call wait again and
        // raise count before they wake.
        state.generation_id = local + 1;
        cvar.notify_all();
        leader = true;
    }
    lock.unlock();
    return BarrierWaitResult{leader};
}

}  // namespace vesk::sync::barrier

namespace core::fmt {

bool Debug<::vesk::sync::barrier::Barrier>::fmt(const void*, Formatter& f) {
    return f.debug_struct("Barrier").finish_non_exhaustive();
}

bool Debug<::vesk::sync::barrier::BarrierWaitResult>::fmt(const void* value, Formatter& f) {
    const bool& leader = static_cast<const ::vesk::sync::barrier::BarrierWaitResult*>(value)->is_leader;
    return f.debug_struct("BarrierWaitResult").field("is_leader", leader).finish();
}

}  // namespace core::fmt
