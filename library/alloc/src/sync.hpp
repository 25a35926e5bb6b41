// `alloc::sync::Arc`: the thread-safe reference-counted pointer.
//
// Block (`ArcInner`): {strong: usize at 0, weak: usize at 8, value at 16
// rounded up to the value's alignment}; block alignment max(8, value
// alignment); size rounded up to that alignment. `weak` counts the weak
// references plus one held jointly by all strong references, so the block
// outlives the value while weak references remain. A weak pointer equal to
// usize::MAX is a weak reference without a block: it never counts.
//
// Count protocol: increments are relaxed (a new reference is made from an
// existing one, which already orders everything the new owner may see);
// decrements are release, and only the thread that takes a count from 1 to
// 0 issues an acquire fence before destroying the value or releasing the
// block, so every write made through other references happens before.
// An increment that finds the count above isize::MAX traps at once.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <alloc/alloc.hpp>
#include <alloc/boxed.hpp>
#include <core/alloc/layout.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace alloc::sync {

using ::core::alloc::layout::Layout;

// The block layout for a value of the given layout. Panics with the
// unwrap text over "LayoutError" when value offset + size exceeds
// 2^63 - block alignment.
Layout arcinner_layout_for_value_layout(usize align, usize size);

// Never-freed block of every empty shared slice: strong = 1, weak = 1 with
// no owner, so neither ever reaches zero; the value area (offset 16, 16
// zero bytes) serves element alignments up to 16.
struct alignas(16) StaticInnerSlice {
    usize strong;
    usize weak;
    u8 value[16];
};
static_assert(sizeof(StaticInnerSlice) == 32 && alignof(StaticInnerSlice) == 16);
extern StaticInnerSlice STATIC_INNER_SLICE;

template <class T>
struct ArcInner {
    usize strong;
    usize weak;
    // An empty class takes no room here, as a zero-sized value; the value
    // is always reached at VALUE_OFFSET (16 rounded up to its alignment).
    [[no_unique_address]] T data;

    static constexpr usize VALUE_OFFSET = (16 + alignof(T) - 1) & ~(alignof(T) - 1);
    T* value() { return reinterpret_cast<T*>(reinterpret_cast<u8*>(this) + VALUE_OFFSET); }
};

inline constexpr usize WEAK_DANGLING = ~usize{0};

namespace detail {

// The block layout rule without the overflow check (for sizes known to fit).
constexpr Layout block_layout_rule(usize align, usize size) {
    usize block_align = align > 8 ? align : 8;
    usize unpadded = ((align + 15) & ~(align - 1)) + size;
    return Layout{(unpadded + block_align - 1) & ~(block_align - 1), block_align};
}

// The block layout of a sized value type, checked against the C++ record.
template <class T, template <class> class Inner>
constexpr Layout sized_block_layout() {
    constexpr Layout l = block_layout_rule(alignof(T), std::is_empty_v<T> ? 0 : sizeof(T));
    static_assert(l.size == sizeof(Inner<T>) && l.align == alignof(Inner<T>));
    if constexpr (!std::is_empty_v<T>) static_assert(__builtin_offsetof(Inner<T>, data) == Inner<T>::VALUE_OFFSET);
    return l;
}

// Relaxed increment; traps when the count before was above isize::MAX.
KELM_INLINE void count_inc(usize* c) {
    usize old = __atomic_fetch_add(c, 1, __ATOMIC_RELAXED);
    if (static_cast<isize>(old) < 0) __builtin_trap();
}

// Release decrement. True when this call took the count from 1 to 0; the
// acquire fence then orders every other owner's writes (published by their
// release decrements) before what the caller does next.
KELM_INLINE bool count_dec(usize* c) {
    if (__atomic_fetch_sub(c, 1, __ATOMIC_RELEASE) != 1) return false;
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    return true;
}

// Gives up one weak reference to `block` (possibly WEAK_DANGLING) and
// releases the block with `layout` when it was the last.
inline void weak_release(void* block, Layout layout) {
    if (reinterpret_cast<usize>(block) == WEAK_DANGLING) return;
    auto* counts = static_cast<usize*>(block);
    if (count_dec(counts + 1)) __kelmc::__kelm_dealloc(static_cast<u8*>(block), layout.size, layout.align);
}

// Allocates a block and sets strong = weak = 1.
inline u8* new_block(Layout l) {
    u8* m = ::alloc::alloc::alloc_fresh(l);
    if (m == nullptr) ::alloc::alloc::handle_alloc_error(l);
    auto* counts = reinterpret_cast<usize*>(m);
    counts[0] = 1;
    counts[1] = 1;
    return m;
}

// Runs the weak release even when the value's destructor unwinds.
struct WeakReleaseGuard {
    void* block;
    Layout layout;
    ~WeakReleaseGuard() noexcept(false) { weak_release(block, layout); }
};

}  // namespace detail

template <class T>
class Weak;

template <class T>
class Arc {
    using Inner = ArcInner<T>;
    Inner* ptr_;  // null only in a moved-from Arc

    explicit Arc(Inner* p) : ptr_(p) {}
    friend class Weak<T>;

public:
    static constexpr Layout block_layout() { return detail::sized_block_layout<T, ArcInner>(); }

    template <class... A>
    static Arc new_(A&&... args) {
        constexpr Layout l = block_layout();
        auto* in = reinterpret_cast<Inner*>(detail::new_block(l));
        // A constructor that unwinds leaves no block behind.
        ::alloc::boxed::detail::ReleaseGuard g{in, l.size, l.align};
        ::new (static_cast<void*>(in->value())) T(static_cast<A&&>(args)...);
        g.size = 0;
        return Arc(in);
    }

    Arc(const Arc& o) : ptr_(o.ptr_) { detail::count_inc(&ptr_->strong); }
    Arc(Arc&& o) : ptr_(o.ptr_) { o.ptr_ = nullptr; }
    Arc& operator=(Arc o) {
        std::swap(ptr_, o.ptr_);
        return *this;
    }
    ~Arc() noexcept(false) {
        if (ptr_ != nullptr && detail::count_dec(&ptr_->strong)) drop_slow();
    }

    // Destroys the value after the last strong reference went, then gives
    // up the joint weak reference (also when the destructor unwinds).
    KELM_NOINLINE void drop_slow() {
        detail::WeakReleaseGuard g{ptr_, block_layout()};
        ptr_->value()->~T();
    }

    const T& operator*() const { return *ptr_->value(); }
    const T* operator->() const { return ptr_->value(); }
    const T* get() const { return ptr_->value(); }

    Weak<T> downgrade() const {
        detail::count_inc(&ptr_->weak);
        return Weak<T>(ptr_);
    }
    usize strong_count() const { return __atomic_load_n(&ptr_->strong, __ATOMIC_ACQUIRE); }
    // Weak references, not counting the joint one.
    usize weak_count() const { return __atomic_load_n(&ptr_->weak, __ATOMIC_ACQUIRE) - 1; }
    static bool ptr_eq(const Arc& a, const Arc& b) { return a.ptr_ == b.ptr_; }

    // The block pointer, transferring this reference to the caller.
    Inner* into_raw() {
        Inner* p = ptr_;
        ptr_ = nullptr;
        return p;
    }
    // Takes back a reference given out by into_raw.
    static Arc from_raw(Inner* p) { return Arc(p); }
};

// Weak reference: the block pointer or WEAK_DANGLING.
template <class T>
class Weak {
    using Inner = ArcInner<T>;
    Inner* ptr_;
    explicit Weak(Inner* p) : ptr_(p) {}
    friend class Arc<T>;
    bool dangling() const { return reinterpret_cast<usize>(ptr_) == WEAK_DANGLING; }

public:
    // A weak reference without a block; upgrading it always fails.
    static Weak new_() { return Weak(reinterpret_cast<Inner*>(WEAK_DANGLING)); }

    Weak(const Weak& o) : ptr_(o.ptr_) {
        if (!dangling()) detail::count_inc(&ptr_->weak);
    }
    Weak(Weak&& o) : ptr_(o.ptr_) { o.ptr_ = reinterpret_cast<Inner*>(WEAK_DANGLING); }
    Weak& operator=(Weak o) {
        std::swap(ptr_, o.ptr_);
        return *this;
    }
    ~Weak() noexcept(false) { detail::weak_release(ptr_, Arc<T>::block_layout()); }

    // A strong reference while the value is alive. The increment is a CAS
    // from a nonzero count, never from 0 (the value may be gone). Acquire on
    // success pairs with the release decrements of departed owners so their
    // writes to the value are visible to the new owner.
    core::option::Option<Arc<T>> upgrade() const {
        if (dangling()) return core::option::None;
        usize n = __atomic_load_n(&ptr_->strong, __ATOMIC_RELAXED);
        while (n != 0) {
            if (static_cast<isize>(n) < 0) __builtin_trap();
            if (__atomic_compare_exchange_n(&ptr_->strong, &n, n + 1, true, __ATOMIC_ACQUIRE,
                                            __ATOMIC_RELAXED))
                return Arc<T>(ptr_);
        }
        return core::option::None;
    }
    usize strong_count() const {
        return dangling() ? 0 : __atomic_load_n(&ptr_->strong, __ATOMIC_ACQUIRE);
    }
};

// `Arc<[T]>`: block pointer plus element count. An empty slice shares
// STATIC_INNER_SLICE (a strong reference to it counts like a clone, so its
// counts never fall below 1 and it is never released).
template <class T>
class Arc<T[]> {
    u8* block_;
    usize len_;

    static constexpr usize value_offset() { return (16 + alignof(T) - 1) & ~(alignof(T) - 1); }
    static Layout layout_for(usize len) {
        usize bytes;
        if (__builtin_mul_overflow(len, sizeof(T), &bytes)) bytes = ~usize{0};
        return arcinner_layout_for_value_layout(alignof(T), bytes);
    }
    usize* counts() const { return reinterpret_cast<usize*>(block_); }
    Arc(u8* b, usize n) : block_(b), len_(n) {}

public:
    static Arc empty() {
        if constexpr (alignof(T) <= 16) {
            auto* b = reinterpret_cast<u8*>(&STATIC_INNER_SLICE);
            detail::count_inc(&STATIC_INNER_SLICE.strong);
            return Arc(b, 0);
        } else {
            return Arc(detail::new_block(layout_for(0)), 0);
        }
    }
    // A shared copy of the elements of `s`.
    static Arc copy_from_slice(core::Slice<T> s) {
        if (s.len == 0) return empty();
        Layout l = layout_for(s.len);
        u8* b = detail::new_block(l);
        ::alloc::boxed::detail::copy_elements(reinterpret_cast<T*>(b + value_offset()), s.ptr, s.len, b, l.size,
                                              l.align);
        return Arc(b, s.len);
    }

    Arc(const Arc& o) : block_(o.block_), len_(o.len_) { detail::count_inc(counts()); }
    Arc(Arc&& o) : block_(o.block_), len_(o.len_) { o.block_ = nullptr; }
    Arc& operator=(Arc o) {
        std::swap(block_, o.block_);
        std::swap(len_, o.len_);
        return *this;
    }
    ~Arc() noexcept(false) {
        if (block_ != nullptr && detail::count_dec(counts())) drop_slow();
    }
    KELM_NOINLINE void drop_slow() {
        detail::WeakReleaseGuard g{block_, layout_for(len_)};
        T* data = reinterpret_cast<T*>(block_ + value_offset());
        for (usize i = 0; i < len_; i++) data[i].~T();
    }

    usize len() const { return len_; }
    const T* data() const { return reinterpret_cast<const T*>(block_ + value_offset()); }
    core::Slice<T> as_slice() const { return core::Slice<T>{data(), len_}; }
    const T& operator[](usize i) const { return data()[i]; }
    usize strong_count() const { return __atomic_load_n(counts(), __ATOMIC_ACQUIRE); }
    const void* block() const { return block_; }
};

}  // namespace alloc::sync
