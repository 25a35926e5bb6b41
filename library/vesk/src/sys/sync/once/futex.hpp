// `vesk::sys::sync::once::futex::Once`: the platform half of the one-time
// initialisation, one 32-bit futex word.
//
// Word: the low two bits are the state: 0 Done (final), 1 InProgress (one
// thread runs the initialiser), 2 Poisoned (the last run unwound or asked
// for it; only a forced call runs again), 3 NotStarted (initial value).
// Bit 2 (ONCE_WAITERS_BIT) is set while a thread may sleep on the word; the
// swap that ends a run clears it and then wakes every sleeper.
#pragma once

#include <atomic>

#include <core/panic/location.hpp>
#include <core/primitive.hpp>

namespace vesk::sync::once {
struct OnceState;
}

namespace vesk::sys::sync::once::futex {

enum class OnceWord : u32 { Done = 0, InProgress = 1, Poisoned = 2, NotStarted = 3 };
inline constexpr u32 ONCE_DONE = 0;
inline constexpr u32 ONCE_IN_PROGRESS = 1;
inline constexpr u32 ONCE_POISONED = 2;
inline constexpr u32 ONCE_NOT_STARTED = 3;
inline constexpr u32 ONCE_STATE_MASK = 3;
inline constexpr u32 ONCE_WAITERS_BIT = 4;

// `&mut dyn FnMut(&mut OnceState)`: [drop, size, align, call_once, call_mut].
struct InitVTable {
    void (*drop)(void*);
    usize size;
    usize align;
    void (*call_once)(void* self, ::vesk::sync::once::OnceState* state);
    void (*call_mut)(void* self, ::vesk::sync::once::OnceState* state);
};
struct InitFn {
    void* data;
    const InitVTable* vtable;
};

template <class F>
struct InitTable {
    static void call(void* self, ::vesk::sync::once::OnceState* st) { (*static_cast<F*>(self))(*st); }
    static constexpr InitVTable vtable{nullptr, sizeof(F), alignof(F), &call, &call};
};

// The initialiser object for a callable taking `OnceState&`.
template <class F>
KELM_INLINE InitFn init_fn(F& f) {
    return InitFn{__builtin_addressof(f), &InitTable<F>::vtable};
}

struct Once {
    std::atomic<u32> state;

    constexpr Once() : state(ONCE_NOT_STARTED) {}
    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;

    // Runs `init` unless the word is Done, or waits for the thread that
    // runs it. A Poisoned word runs it again when ignore_poisoning, else
    // panics "Once instance has previously been poisoned" at `loc`.
    void call(bool ignore_poisoning, InitFn init, const ::core::panic::location::Location* loc);

    // Blocks until the word is Done (also on a Once nobody has started).
    void wait(bool ignore_poisoning, const ::core::panic::location::Location* loc);
};
static_assert(sizeof(Once) == 4);

// Publishes `set_state_on_drop_to` when dropped (normal return or unwinding)
// and wakes every sleeper when the old word had the waiters bit.
struct CompletionGuard {
    std::atomic<u32>* state;
    u32 set_state_on_drop_to;

    CompletionGuard(std::atomic<u32>* s, u32 to) : state(s), set_state_on_drop_to(to) {}
    CompletionGuard(const CompletionGuard&) = delete;
    CompletionGuard& operator=(const CompletionGuard&) = delete;
    ~CompletionGuard();
};

}  // namespace vesk::sys::sync::once::futex
