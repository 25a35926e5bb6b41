// `vesk::sync::lazy_lock::LazyLock<T, F>`: a value computed by `F` on first
// use, once, for all threads.
//
// Layout: the Once word, then one slot holding the initialising function
// before the run and the value after it. A run that panics leaves the Once
// Poisoned with an empty slot; every later force panics with "LazyLock
// instance has previously been poisoned".
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <vesk/sync/once.hpp>

namespace vesk::sync::lazy_lock {

// "LazyLock instance has previously been poisoned", at its own location.
[[noreturn]] KELM_COLD void panic_poisoned();

template <class T, class F = T (*)()>
struct LazyLock {
    ::vesk::sync::once::Once once;
    union Data {
        F f;
        T value;
        constexpr explicit Data(F&& fn) : f(static_cast<F&&>(fn)) {}
        ~Data() requires(std::is_trivially_destructible_v<T> && std::is_trivially_destructible_v<F>) = default;
        ~Data() noexcept(false) {}
    } data;

    constexpr explicit LazyLock(F f) : once(), data(static_cast<F&&>(f)) {}
    LazyLock(const LazyLock&) = delete;
    LazyLock& operator=(const LazyLock&) = delete;
    ~LazyLock() requires(std::is_trivially_destructible_v<T> && std::is_trivially_destructible_v<F>) = default;
    ~LazyLock() noexcept(false) {
        switch (once.inner.state.load(std::memory_order_relaxed) & ::vesk::sys::sync::once::futex::ONCE_STATE_MASK) {
            case ::vesk::sys::sync::once::futex::ONCE_DONE: data.value.~T(); break;
            case ::vesk::sys::sync::once::futex::ONCE_NOT_STARTED: data.f.~F(); break;
            default: break;  // Poisoned: the function was taken, no value made
        }
    }

    const T& force() {
        if (!once.is_completed()) {
            auto run = [this](::vesk::sync::once::OnceState& st) {
                if (st.poisoned) panic_poisoned();
                // Take the function out first: when it panics the slot is
                // empty, which is what a Poisoned LazyLock holds.
                F f(static_cast<F&&>(data.f));
                data.f.~F();
                ::new (&data.value) T(f());
            };
            once.inner.call(true, ::vesk::sys::sync::once::futex::init_fn(run), KELM_HERE());
        }
        return data.value;
    }

    const T& operator*() { return force(); }
    const T* operator->() { return &force(); }
};

}  // namespace vesk::sync::lazy_lock
