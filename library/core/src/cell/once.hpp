// `core::cell::once::OnceCell`: a single-thread slot assigned at most once.
#pragma once

#include <utility>

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>

namespace core::cell::once {

template <class T>
class OnceCell {
    ::core::option::Option<T> slot_;

public:
    OnceCell() = default;
    OnceCell(const OnceCell&) = delete;

    const T* get() const { return slot_ ? &*slot_ : nullptr; }
    T* get_mut() { return slot_ ? &*slot_ : nullptr; }

    // Stores `v` when empty; otherwise hands `v` back.
    ::core::result::Result<::core::Unit, T> set(T v) {
        if (slot_) return ::core::result::Err(static_cast<T&&>(v));
        slot_ = ::core::option::Option<T>(static_cast<T&&>(v));
        return ::core::Unit{};
    }

    // The value, computing it with `f` when empty. Should `f` itself fill
    // the cell, its value is kept and `f`'s result is dropped: a value once
    // handed out is never replaced.
    template <class F>
    const T& get_or_init(F&& f) {
        if (!slot_) {
            T v = static_cast<F&&>(f)();
            if (!slot_) slot_ = ::core::option::Option<T>(static_cast<T&&>(v));
        }
        return *slot_;
    }

    ::core::option::Option<T> take() {
        ::core::option::Option<T> out(static_cast<::core::option::Option<T>&&>(slot_));
        slot_.reset();
        return out;
    }
};

}  // namespace core::cell::once
