// `vesk::sync::once::Once`: runs a piece of initialisation exactly once per
// process; concurrent callers sleep until it is done.
//
// The state lives in one futex word (see <vesk/sys/sync/once/futex.hpp>).
// call_once / call_once_force are compiled into the caller: they test the
// word for Done with one acquire load and only then call the exported
// platform half with a borrowed initialiser object. Compiled callers pass
// their own location record; the default is a record of this header.
#pragma once

#include <atomic>
#include <utility>

#include <core/fmt/traits.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <vesk/sys/sync/once/futex.hpp>

namespace vesk::sync::once {

// Handed to the initialiser by reference. set_state_to is the OnceWord
// published when the initialiser returns normally (a fallible initialiser
// stores Poisoned to leave its cell empty); poisoned tells that this run
// follows a poisoned one (only in a forced call).
struct OnceState {
    u32 set_state_to;
    bool poisoned;

    bool is_poisoned() const { return poisoned; }
};
static_assert(sizeof(OnceState) == 8 && __builtin_offsetof(OnceState, poisoned) == 4);

struct Once {
    ::vesk::sys::sync::once::futex::Once inner;

    constexpr Once() : inner() {}
    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;

    // Acquire: a caller that sees Done sees everything the initialiser wrote.
    KELM_INLINE bool is_completed() const {
        return inner.state.load(std::memory_order_acquire) == ::vesk::sys::sync::once::futex::ONCE_DONE;
    }

    // Runs `f()` unless the Once is Done. Panics with "Once instance has
    // previously been poisoned" when an earlier run panicked.
    template <class F>
    void call_once(F&& f, const ::core::panic::location::Location* loc = KELM_HERE()) {
        if (is_completed()) return;
        auto run = [&](OnceState&) { static_cast<F&&>(f)(); };
        inner.call(false, ::vesk::sys::sync::once::futex::init_fn(run), loc);
    }

    // Runs `f(state)` unless the Once is Done, also after a poisoned run
    // (state.poisoned then reads true).
    template <class F>
    void call_once_force(F&& f, const ::core::panic::location::Location* loc = KELM_HERE()) {
        if (is_completed()) return;
        auto run = [&](OnceState& st) { static_cast<F&&>(f)(const_cast<const OnceState&>(st)); };
        inner.call(true, ::vesk::sys::sync::once::futex::init_fn(run), loc);
    }

    // Block until the Once is Done; a plain wait panics on a poisoned Once.
    void wait();
    void wait_force();
};

}  // namespace vesk::sync::once

// "Once { .. }" and "OnceState { poisoned: .. }".
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sync::once::Once);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sync::once::OnceState);
