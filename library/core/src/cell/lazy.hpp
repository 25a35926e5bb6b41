// `core::cell::lazy::LazyCell<T, F>`: a single-thread value computed by `F`
// on first use.
//
// One slot holds the function before the first force and the value after
// it. The function is taken out before it runs and the state reads Poisoned
// while it runs, so a run that panics (or a force from inside the run)
// leaves Poisoned with an empty slot; every later force panics with
// "LazyCell instance has previously been poisoned".
#pragma once

#include <new>
#include <type_traits>

#include <core/primitive.hpp>

namespace core::cell::lazy {

// "LazyCell instance has previously been poisoned", at its own location.
[[noreturn]] KELM_COLD void panic_poisoned();

template <class T, class F = T (*)()>
class LazyCell {
    enum class State : u8 { Uninit, Init, Poisoned };
    State state_;
    union Data {
        F f;
        T value;
        explicit Data(F&& fn) : f(static_cast<F&&>(fn)) {}
        ~Data() noexcept(false) {}
    } data_;

public:
    explicit LazyCell(F f) : state_(State::Uninit), data_(static_cast<F&&>(f)) {}
    LazyCell(const LazyCell&) = delete;
    ~LazyCell() noexcept(false) {
        if (state_ == State::Init) data_.value.~T();
        else if (state_ == State::Uninit) data_.f.~F();
    }

    const T& force() {
        if (state_ == State::Init) return data_.value;
        if (state_ == State::Poisoned) panic_poisoned();
        F f(static_cast<F&&>(data_.f));
        data_.f.~F();
        state_ = State::Poisoned;
        ::new (static_cast<void*>(&data_.value)) T(f());
        state_ = State::Init;
        return data_.value;
    }
    const T& operator*() { return force(); }
    const T* operator->() { return &force(); }
};

}  // namespace core::cell::lazy
