// `vesk::sync::once_lock::OnceLock<T>`: a cell written once, by the first
// caller that initialises it; everyone else waits for that value.
//
// Layout: the Once word, then the value slot (uninitialised until the Once
// is Done). The Once publishes the slot: its Done store is a release and
// every reader checks it with an acquire load.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <core/option.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <vesk/sync/once.hpp>

namespace vesk::sync::once_lock {

template <class T>
struct OnceLock {
    ::vesk::sync::once::Once once;
    union {
        // The active member until a value is stored, so that a static cell
        // is constant-initialised (no load-time constructor).
        u8 empty_;
        T value;
    };

    constexpr OnceLock() : once(), empty_() {}
    OnceLock(const OnceLock&) = delete;
    OnceLock& operator=(const OnceLock&) = delete;
    // Trivial for trivially destructible values, so the cell can be a
    // static of the library itself.
    ~OnceLock() requires std::is_trivially_destructible_v<T> = default;
    ~OnceLock() noexcept(false) {
        if (once.is_completed()) value.~T();
    }

    // The value, or null while the cell is empty.
    const T* get() const { return once.is_completed() ? &value : nullptr; }
    T* get_mut() { return once.is_completed() ? &value : nullptr; }

    // The value, running `f()` to make it when the cell is empty. A panic
    // in `f` leaves the cell empty; the next caller runs its own `f`.
    template <class F>
    const T& get_or_init(F&& f, const ::core::panic::location::Location* loc = KELM_HERE()) {
        if (!once.is_completed()) {
            auto run = [&](::vesk::sync::once::OnceState&) { ::new (&value) T(static_cast<F&&>(f)()); };
            once.inner.call(true, ::vesk::sys::sync::once::futex::init_fn(run), loc);
        }
        return value;
    }

    // As get_or_init with a fallible `f` returning Result<T, E>: an error is
    // handed back and leaves the cell empty (the Once reads Poisoned), so
    // the next caller runs its function again.
    template <class E, class F>
    ::core::result::Result<const T*, E> get_or_try_init(F&& f,
                                                        const ::core::panic::location::Location* loc = KELM_HERE()) {
        if (once.is_completed()) return &value;
        ::core::option::Option<E> err;
        auto run = [&](::vesk::sync::once::OnceState& st) {
            ::core::result::Result<T, E> r = static_cast<F&&>(f)();
            if (r.is_ok()) {
                ::new (&value) T(static_cast<T&&>(r.value()));
            } else {
                err = ::core::option::Option<E>(static_cast<E&&>(r.error()));
                st.set_state_to = ::vesk::sys::sync::once::futex::ONCE_POISONED;
            }
        };
        once.inner.call(true, ::vesk::sys::sync::once::futex::init_fn(run), loc);
        if (err) return ::core::result::Err(err.take_value());
        return static_cast<const T*>(&value);
    }
};

}  // namespace vesk::sync::once_lock
