#include <vesk/sys/sync/once/futex.hpp>

#include <core/panicking.hpp>
#include <vesk/sync/once.hpp>
#include <vesk/sys/pal/unix/futex.hpp>

namespace vesk::sys::sync::once::futex {

namespace {

namespace pal = ::vesk::sys::pal::unix::futex;

[[noreturn]] KELM_COLD void poisoned(const ::core::panic::location::Location* loc) {
    ::core::panicking::panic("Once instance has previously been poisoned", loc);
}

}  // namespace

CompletionGuard::~CompletionGuard() {
    // Release: whoever later reads the published state with an acquire
    // load sees everything the initialiser wrote.
    if (state->exchange(set_state_on_drop_to, std::memory_order_release) & ONCE_WAITERS_BIT)
        pal::futex_wake_all(state);
}

void Once::call(bool ignore_poisoning, InitFn init, const ::core::panic::location::Location* loc) {
    // Acquire loads throughout: a Done seen here must show the value the
    // initialiser wrote before its release swap.
    u32 s = state.load(std::memory_order_acquire);
    for (;;) {
        switch (s & ONCE_STATE_MASK) {
            case ONCE_DONE:
                return;
            case ONCE_POISONED:
                if (!ignore_poisoning) poisoned(loc);
                [[fallthrough]];
            case ONCE_NOT_STARTED: {
                // Claim the run, keeping the waiters bit of threads that sleep
                // in wait(). Failure reloads s.
                if (!state.compare_exchange_weak(s, (s & ONCE_WAITERS_BIT) | ONCE_IN_PROGRESS,
                                                 std::memory_order_acquire, std::memory_order_acquire))
                    continue;
                // Armed for Poisoned: an initialiser that unwinds poisons the
                // Once and wakes the sleepers on its way out.
                CompletionGuard guard{&state, ONCE_POISONED};
                ::vesk::sync::once::OnceState st{ONCE_DONE, (s & ONCE_STATE_MASK) == ONCE_POISONED};
                init.vtable->call_mut(init.data, &st);
                guard.set_state_on_drop_to = st.set_state_to;
                return;
            }
            default:  // InProgress
                // Announce the sleep (exactly 1 -> 5) so the runner wakes us.
                // Relaxed on success: the bit carries no data.
                if ((s & ONCE_WAITERS_BIT) == 0 &&
                    !state.compare_exchange_weak(s, ONCE_IN_PROGRESS | ONCE_WAITERS_BIT,
                                                 std::memory_order_relaxed, std::memory_order_acquire))
                    continue;
                pal::futex_wait(&state, ONCE_IN_PROGRESS | ONCE_WAITERS_BIT, ::core::option::None);
                s = state.load(std::memory_order_acquire);
        }
    }
}

void Once::wait(bool ignore_poisoning, const ::core::panic::location::Location* loc) {
    u32 s = state.load(std::memory_order_acquire);
    for (;;) {
        u32 st = s & ONCE_STATE_MASK;
        if (st == ONCE_DONE) return;
        if (st == ONCE_POISONED && !ignore_poisoning) poisoned(loc);
        if ((s & ONCE_WAITERS_BIT) == 0 &&
            !state.compare_exchange_weak(s, s | ONCE_WAITERS_BIT, std::memory_order_relaxed,
                                         std::memory_order_acquire))
            continue;
        pal::futex_wait(&state, s | ONCE_WAITERS_BIT, ::core::option::None);
        s = state.load(std::memory_order_acquire);
    }
}

}  // namespace vesk::sys::sync::once::futex
