// `core::result::Result<T, E>`: success or error value that crosses the
// library boundary.
//
// Layout (fixed): a `bool` tag at offset 0 (1 = Err), then the payload at
// offset max(alignof(T), alignof(E)). `core::Unit` stands for `()`. The I/O
// result without a value is one word instead (see vesk/io/error.hpp).
#pragma once

#include <new>
#include <utility>

#include <core/primitive.hpp>

namespace core::result {

template <class E>
struct ErrValue {
    E value;
};

template <class E>
ErrValue<std::decay_t<E>> Err(E&& e) {
    return {static_cast<E&&>(e)};
}

template <class T, class E>
class Result {
    bool err_;
    union {
        T ok_;
        E e_;
    };

public:
    Result(const T& v) : err_(false) { ::new (&ok_) T(v); }
    Result(T&& v) : err_(false) { ::new (&ok_) T(static_cast<T&&>(v)); }
    template <class F>
    Result(ErrValue<F>&& e) : err_(true) {
        ::new (&e_) E(static_cast<F&&>(e.value));
    }
    Result(const Result& o) : err_(o.err_) {
        if (err_) ::new (&e_) E(o.e_);
        else ::new (&ok_) T(o.ok_);
    }
    Result(Result&& o) : err_(o.err_) {
        if (err_) ::new (&e_) E(static_cast<E&&>(o.e_));
        else ::new (&ok_) T(static_cast<T&&>(o.ok_));
    }
    Result& operator=(Result o) {
        // The new payload is put in place also when the old one's drop
        // unwinds, so the Result never holds a dropped payload.
        struct Put {
            Result* self;
            Result* from;
            ~Put() noexcept(false) {
                self->err_ = from->err_;
                if (self->err_) ::new (&self->e_) E(static_cast<E&&>(from->e_));
                else ::new (&self->ok_) T(static_cast<T&&>(from->ok_));
            }
        } put{this, &o};
        destroy();
        return *this;
    }
    ~Result() noexcept(false) { destroy(); }

    bool is_ok() const { return !err_; }
    bool is_err() const { return err_; }

    // Preconditions: is_ok() / is_err() respectively.
    T& value() { return ok_; }
    const T& value() const { return ok_; }
    E& error() { return e_; }
    const E& error() const { return e_; }

private:
    void destroy() {
        if (err_) e_.~E();
        else ok_.~T();
    }
};

}  // namespace core::result
