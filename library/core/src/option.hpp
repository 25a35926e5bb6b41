// `core::option::Option<T>`: an optional value that crosses the library
// boundary.
//
// Layout (fixed, shared by the library and its callers): a `bool` tag at
// offset 0 (1 = Some), then the value at offset alignof(T). Size is
// sizeof(T) + alignof(T) rounded to alignof(T). There is no niche
// optimisation: a reader never needs to know T to read the tag.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <core/primitive.hpp>

namespace core::option {

struct NoneTag {};
inline constexpr NoneTag None{};

template <class T>
class Option {
    bool some_;
    union {
        T value_;
    };

public:
    Option() : some_(false) {}
    Option(NoneTag) : some_(false) {}
    Option(const T& v) : some_(true) { ::new (&value_) T(v); }
    Option(T&& v) : some_(true) { ::new (&value_) T(static_cast<T&&>(v)); }
    Option(const Option& o) : some_(o.some_) {
        if (some_) ::new (&value_) T(o.value_);
    }
    Option(Option&& o) : some_(o.some_) {
        if (some_) ::new (&value_) T(static_cast<T&&>(o.value_));
    }
    Option& operator=(Option o) {
        // The new value is put in place also when the old one's drop
        // unwinds, so the Option never holds a dropped value.
        struct Put {
            Option* self;
            Option* from;
            ~Put() noexcept(false) {
                if (from->some_) ::new (&self->value_) T(static_cast<T&&>(from->value_));
                self->some_ = from->some_;
            }
        } put{this, &o};
        reset();
        return *this;
    }
    ~Option() noexcept(false) { reset(); }

    bool is_some() const { return some_; }
    bool is_none() const { return !some_; }
    explicit operator bool() const { return some_; }

    // Precondition: is_some().
    T& value() { return value_; }
    const T& value() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }

    T value_or(T fallback) const { return some_ ? value_ : fallback; }

    // Moves the value out, leaving None. Precondition: is_some().
    T take_value() {
        T v(static_cast<T&&>(value_));
        reset();
        return v;
    }

    // Both values as a pair when both are present, else none.
    template <class U>
    Option<std::pair<T, U>> zip(const Option<U>& other) const {
        if (!some_ || !other.is_some()) return NoneTag{};
        return std::pair<T, U>(value_, *other);
    }

    void reset() {
        if (some_) {
            // Empty first: a drop that unwinds must not be run again by
            // the Option's own destructor.
            some_ = false;
            value_.~T();
        }
    }
};

template <class T>
Option<std::decay_t<T>> Some(T&& v) {
    return Option<std::decay_t<T>>(static_cast<T&&>(v));
}

}  // namespace core::option
