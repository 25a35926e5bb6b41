#include <vesk/panicking/panic_count.hpp>

namespace vesk::panicking::panic_count {

std::atomic<usize> GLOBAL_PANIC_COUNT{0};

namespace {
__thread LocalPanicCount THREAD_PANIC_STATE = {0, false};
}  // namespace

// All count updates are relaxed: the counts order no other memory; each
// thread only needs its own updates, which it always sees.
PanicAbortReason increase(bool run_panic_hook) {
    usize prev = GLOBAL_PANIC_COUNT.fetch_add(1, std::memory_order_relaxed);
    if (prev & ABORT_ON_PANIC_BIT) return PanicAbortReason::AbortBitSet;
    LocalPanicCount& local = THREAD_PANIC_STATE;
    if (local.in_hook) return PanicAbortReason::PanicInsideHook;
    local.in_hook = run_panic_hook;
    local.count += 1;
    return PanicAbortReason::None;
}

void decrease() {
    GLOBAL_PANIC_COUNT.fetch_sub(1, std::memory_order_relaxed);
    LocalPanicCount& local = THREAD_PANIC_STATE;
    local.count -= 1;
    local.in_hook = false;
}

void increase_for_resume() {
    LocalPanicCount& local = THREAD_PANIC_STATE;
    // Raised from the thread's own hook, the new exception takes the place
    // of the panic whose hook is running: that panic's counts already stand
    // for it, and the one catch that stops it lowers them once.
    if (local.in_hook) return;
    GLOBAL_PANIC_COUNT.fetch_add(1, std::memory_order_relaxed);
    local.count += 1;
}

void finished_panic_hook() { THREAD_PANIC_STATE.in_hook = false; }

usize get_count() { return THREAD_PANIC_STATE.count; }

bool is_zero_slow_path() { return THREAD_PANIC_STATE.count == 0; }

}  // namespace vesk::panicking::panic_count
