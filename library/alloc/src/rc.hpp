// `alloc::rc::Rc`: the single-thread reference-counted pointer.
//
// Same block as `alloc::sync::Arc` ({strong, weak, value at 16 rounded up
// to the value's alignment}, weak counting the weak references plus one
// joint reference of the strong ones) with plain, non-atomic counts. An Rc
// is never shared between threads. A count that would wrap traps.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <alloc/alloc.hpp>
#include <alloc/sync.hpp>
#include <core/alloc/layout.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace alloc::rc {

using ::core::alloc::layout::Layout;

// The block layout for a value of the given layout (the rule and the
// overflow panic of `alloc::sync::arcinner_layout_for_value_layout`).
Layout rc_inner_layout_for_value_layout(usize align, usize size);

template <class T>
struct RcInner {
    usize strong;
    usize weak;
    [[no_unique_address]] T data;  // reached at VALUE_OFFSET, as in ArcInner

    static constexpr usize VALUE_OFFSET = (16 + alignof(T) - 1) & ~(alignof(T) - 1);
    T* value() { return reinterpret_cast<T*>(reinterpret_cast<u8*>(this) + VALUE_OFFSET); }
};

namespace detail {
KELM_INLINE void count_inc(usize* c) {
    if (++*c == 0) __builtin_trap();
}
}  // namespace detail

template <class T>
class Weak;

template <class T>
class Rc {
    using Inner = RcInner<T>;
    Inner* ptr_;  // null only in a moved-from Rc

    explicit Rc(Inner* p) : ptr_(p) {}
    friend class Weak<T>;

public:
    static constexpr Layout block_layout() { return ::alloc::sync::detail::sized_block_layout<T, RcInner>(); }

    template <class... A>
    static Rc new_(A&&... args) {
        constexpr Layout l = block_layout();
        u8* m = ::alloc::alloc::alloc_fresh(l);
        if (m == nullptr) ::alloc::alloc::handle_alloc_error(l);
        auto* in = reinterpret_cast<Inner*>(m);
        in->strong = 1;
        in->weak = 1;
        // A constructor that unwinds leaves no block behind.
        ::alloc::boxed::detail::ReleaseGuard g{in, l.size, l.align};
        ::new (static_cast<void*>(in->value())) T(static_cast<A&&>(args)...);
        g.size = 0;
        return Rc(in);
    }

    Rc(const Rc& o) : ptr_(o.ptr_) { detail::count_inc(&ptr_->strong); }
    Rc(Rc&& o) : ptr_(o.ptr_) { o.ptr_ = nullptr; }
    Rc& operator=(Rc o) {
        std::swap(ptr_, o.ptr_);
        return *this;
    }
    ~Rc() noexcept(false) {
        if (ptr_ != nullptr && --ptr_->strong == 0) drop_slow();
    }

    // The joint weak reference goes even when the value's destructor unwinds.
    KELM_NOINLINE void drop_slow() {
        struct Guard {
            Inner* p;
            ~Guard() noexcept(false) { Weak<T>::release(p); }
        } g{ptr_};
        ptr_->value()->~T();
    }

    const T& operator*() const { return *ptr_->value(); }
    const T* operator->() const { return ptr_->value(); }
    const T* get() const { return ptr_->value(); }

    Weak<T> downgrade() const {
        detail::count_inc(&ptr_->weak);
        return Weak<T>(ptr_);
    }
    usize strong_count() const { return ptr_->strong; }
    usize weak_count() const { return ptr_->weak - 1; }
    static bool ptr_eq(const Rc& a, const Rc& b) { return a.ptr_ == b.ptr_; }
};

// Weak reference: the block pointer, or usize::MAX for none.
template <class T>
class Weak {
    using Inner = RcInner<T>;
    Inner* ptr_;
    explicit Weak(Inner* p) : ptr_(p) {}
    friend class Rc<T>;
    static bool dangling(const Inner* p) { return reinterpret_cast<usize>(p) == ~usize{0}; }
    static void release(Inner* p) {
        if (dangling(p)) return;
        if (--p->weak == 0) {
            constexpr Layout l = Rc<T>::block_layout();
            __kelmc::__kelm_dealloc(reinterpret_cast<u8*>(p), l.size, l.align);
        }
    }

public:
    static Weak new_() { return Weak(reinterpret_cast<Inner*>(~usize{0})); }
    Weak(const Weak& o) : ptr_(o.ptr_) {
        if (!dangling(ptr_)) detail::count_inc(&ptr_->weak);
    }
    Weak(Weak&& o) : ptr_(o.ptr_) { o.ptr_ = reinterpret_cast<Inner*>(~usize{0}); }
    Weak& operator=(Weak o) {
        std::swap(ptr_, o.ptr_);
        return *this;
    }
    ~Weak() noexcept(false) { release(ptr_); }

    core::option::Option<Rc<T>> upgrade() const {
        if (dangling(ptr_) || ptr_->strong == 0) return core::option::None;
        detail::count_inc(&ptr_->strong);
        return Rc<T>(ptr_);
    }
    usize strong_count() const { return dangling(ptr_) ? 0 : ptr_->strong; }
};

}  // namespace alloc::rc
