// Single-thread interior mutability: `core::cell::Cell` (a copyable value
// replaced whole) and `core::cell::RefCell` (a value behind a run-time
// borrow flag).
//
// RefCell layout: {borrow flag: isize at 0; value}. Flag 0: free; n > 0: n
// shared borrows alive; -1: one exclusive borrow alive. The flag is plain
// data: a RefCell is never shared between threads.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <core/fmt/traits.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>

namespace core::cell {

using ::core::panic::location::Location;

// A shared borrow was refused: an exclusive one is alive.
// Display "RefCell already mutably borrowed" (padded).
struct BorrowError {};
// An exclusive borrow was refused: some borrow is alive.
// Display "RefCell already borrowed" (padded).
struct BorrowMutError {};

// The borrow panics ("{}" over the error's Display, caller's location).
[[noreturn]] KELM_COLD void panic_already_borrowed(const Location* loc);
[[noreturn]] KELM_COLD void panic_already_mutably_borrowed(const Location* loc);

template <class T>
class Cell {
    T value_;

public:
    template <class... A>
    explicit Cell(A&&... args) : value_(static_cast<A&&>(args)...) {}
    Cell(const Cell&) = delete;

    T get() const { return value_; }
    void set(T v) { value_ = static_cast<T&&>(v); }
    T replace(T v) {
        T old = static_cast<T&&>(value_);
        value_ = static_cast<T&&>(v);
        return old;
    }
    T take() { return replace(T{}); }
    T* as_ptr() { return &value_; }
};

template <class T>
class RefCell;

// A live shared borrow; releasing it lowers the flag by 1.
template <class T>
class Ref {
    const T* value_;
    isize* flag_;
    Ref(const T* v, isize* f) : value_(v), flag_(f) {}
    friend class RefCell<T>;

public:
    Ref(Ref&& o) : value_(o.value_), flag_(o.flag_) { o.flag_ = nullptr; }
    Ref(const Ref&) = delete;
    ~Ref() noexcept(false) {
        if (flag_ != nullptr) *flag_ -= 1;
    }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
};

// The live exclusive borrow; releasing it adds 1 to the flag (-1 -> 0).
template <class T>
class RefMut {
    T* value_;
    isize* flag_;
    RefMut(T* v, isize* f) : value_(v), flag_(f) {}
    friend class RefCell<T>;

public:
    RefMut(RefMut&& o) : value_(o.value_), flag_(o.flag_) { o.flag_ = nullptr; }
    RefMut(const RefMut&) = delete;
    ~RefMut() noexcept(false) {
        if (flag_ != nullptr) *flag_ += 1;
    }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
};

template <class T>
class RefCell {
    isize borrow_;
    T value_;

    // A shared borrow is refused while exclusive (-1), and also when the
    // count of shared borrows would pass isize::MAX.
    bool can_share() const { return borrow_ >= 0 && borrow_ < __INTPTR_MAX__; }

public:
    template <class... A>
    constexpr explicit RefCell(A&&... args) : borrow_(0), value_(static_cast<A&&>(args)...) {}
    RefCell(const RefCell&) = delete;

    // Panics with "RefCell already mutably borrowed" at `loc` when refused.
    Ref<T> borrow(const Location* loc) const {
        if (!can_share()) panic_already_mutably_borrowed(loc);
        return take_shared();
    }
    // Panics with "RefCell already borrowed" at `loc` when refused.
    RefMut<T> borrow_mut(const Location* loc) {
        if (borrow_ != 0) panic_already_borrowed(loc);
        return take_exclusive();
    }
    ::core::result::Result<Ref<T>, BorrowError> try_borrow() const {
        if (!can_share()) return ::core::result::Err(BorrowError{});
        return take_shared();
    }
    ::core::result::Result<RefMut<T>, BorrowMutError> try_borrow_mut() {
        if (borrow_ != 0) return ::core::result::Err(BorrowMutError{});
        return take_exclusive();
    }

    // Direct access through an exclusive reference to the cell itself.
    T& get_mut() { return value_; }
    T* as_ptr() const { return const_cast<T*>(&value_); }
    isize borrow_state() const { return borrow_; }

private:
    Ref<T> take_shared() const {
        auto* self = const_cast<RefCell*>(this);
        self->borrow_ += 1;
        return Ref<T>(&value_, &self->borrow_);
    }
    RefMut<T> take_exclusive() {
        borrow_ = -1;
        return RefMut<T>(&value_, &borrow_);
    }
};

}  // namespace core::cell

KELM_FMT_FORM(core::fmt::Display, ::core::cell::BorrowError);
KELM_FMT_FORM(core::fmt::Display, ::core::cell::BorrowMutError);
