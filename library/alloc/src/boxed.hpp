// `alloc::boxed::Box`: the single-owner heap pointer.
//
// A box points at a block holding exactly the value's layout. A value of
// size 0 (in C++: an empty class, or an empty slice) is never allocated: the
// pointer is the value's alignment and dropping releases nothing. Every
// fresh block is preceded by the allocation marker call.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <alloc/alloc.hpp>
#include <core/alloc/layout.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace alloc::boxed {

using ::core::alloc::layout::Layout;

// Uninitialised storage of the given layout; size 0 gives the alignment as
// pointer with no allocator call (not even the marker). A refusal calls
// `alloc::alloc::handle_alloc_error`.
u8* box_new_uninit(usize align, usize size);

namespace detail {
template <class T>
inline constexpr usize value_size = std::is_empty_v<T> ? 0 : sizeof(T);

// Releases a box's block (nothing for size 0); as a guard it also runs
// when the value's destructor unwinds. Around a construction it frees the
// fresh block if the constructor unwinds; setting size to 0 disarms it
// once the value stands.
struct ReleaseGuard {
    void* p;
    usize size;
    usize align;
    ~ReleaseGuard() noexcept(false) {
        if (size != 0) __kelmc::__kelm_dealloc(static_cast<u8*>(p), size, align);
    }
};

// Copies n elements into fresh storage. When a copy unwinds, the elements
// already made are destroyed and the block (size bytes) is released.
template <class T>
void copy_elements(T* dst, const T* src, usize n, void* block, usize size, usize align) {
    struct Partial {
        T* dst;
        usize done;
        ReleaseGuard block;
        ~Partial() noexcept(false) {
            for (usize i = 0; i < done; i++) dst[i].~T();
        }
    } g{dst, 0, {block, size, align}};
    for (; g.done < n; g.done++) ::new (static_cast<void*>(dst + g.done)) T(src[g.done]);
    g.done = 0;
    g.block.size = 0;
}
}  // namespace detail

template <class T>
class Box {
    T* ptr_;  // null only in a moved-from box
    explicit Box(T* p) : ptr_(p) {}

public:
    static constexpr Layout layout() { return Layout{detail::value_size<T>, alignof(T)}; }

    template <class... A>
    static Box new_(A&&... args) {
        T* p = new_uninit_in();
        detail::ReleaseGuard g{p, detail::value_size<T>, alignof(T)};
        ::new (static_cast<void*>(p)) T(static_cast<A&&>(args)...);
        g.size = 0;
        return Box(p);
    }
    // Uninitialised storage for one T (the caller constructs it and then
    // adopts it with from_raw).
    static T* new_uninit_in() { return reinterpret_cast<T*>(box_new_uninit(alignof(T), detail::value_size<T>)); }
    // The same, or null on refusal with no handler call.
    static T* try_new_uninit_in() {
        constexpr Layout l = layout();
        if constexpr (l.size == 0) {
            return reinterpret_cast<T*>(l.align);
        } else {
            return reinterpret_cast<T*>(::alloc::alloc::alloc_fresh(l));
        }
    }
    static Box from_raw(T* p) { return Box(p); }
    T* into_raw() {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }

    Box(Box&& o) : ptr_(o.ptr_) { o.ptr_ = nullptr; }
    Box& operator=(Box&& o) {
        Box tmp(static_cast<Box&&>(o));
        std::swap(ptr_, tmp.ptr_);
        return *this;
    }
    Box(const Box&) = delete;
    ~Box() noexcept(false) {
        if (ptr_ == nullptr) return;
        detail::ReleaseGuard g{ptr_, detail::value_size<T>, alignof(T)};
        ptr_->~T();
    }

    T& operator*() const { return *ptr_; }
    T* operator->() const { return ptr_; }
    T* get() const { return ptr_; }
};

// `Box<[T]>`: element pointer and count; an empty slice points at the
// alignment.
template <class T>
class Box<T[]> {
    T* ptr_;
    usize len_;
    Box(T* p, usize n) : ptr_(p), len_(n) {}

    static usize bytes_for(usize n) {
        usize b;
        if (__builtin_mul_overflow(n, sizeof(T), &b) || b > (usize{1} << 63) - alignof(T))
            ::alloc::alloc::handle_alloc_error(Layout{~usize{0}, alignof(T)});
        return b;
    }

public:
    static Box copy_from_slice(core::Slice<T> s) {
        usize bytes = bytes_for(s.len);
        T* p = reinterpret_cast<T*>(box_new_uninit(alignof(T), bytes));
        detail::copy_elements(p, s.ptr, s.len, p, bytes, alignof(T));
        return Box(p, s.len);
    }
    static Box from_raw(T* p, usize n) { return Box(p, n); }
    // Gives up the block (pointer, with the length in `len`) without
    // releasing it.
    T* into_raw(usize* len) {
        T* p = ptr_;
        *len = len_;
        ptr_ = nullptr;
        len_ = 0;
        return p;
    }
    // A copy at exactly the length.
    Box clone() const { return copy_from_slice(as_slice()); }

    Box(Box&& o) : ptr_(o.ptr_), len_(o.len_) {
        o.ptr_ = nullptr;
        o.len_ = 0;
    }
    Box& operator=(Box&& o) {
        Box tmp(static_cast<Box&&>(o));
        std::swap(ptr_, tmp.ptr_);
        std::swap(len_, tmp.len_);
        return *this;
    }
    Box(const Box&) = delete;
    ~Box() noexcept(false) {
        if (ptr_ == nullptr) return;
        detail::ReleaseGuard g{ptr_, len_ * sizeof(T), alignof(T)};
        for (usize i = 0; i < len_; i++) ptr_[i].~T();
    }

    usize len() const { return len_; }
    T* data() const { return ptr_; }
    T& operator[](usize i) const { return ptr_[i]; }
    core::Slice<T> as_slice() const { return core::Slice<T>{ptr_, len_}; }
};

// The boxed text's clone: an exact-length copy (a refused allocation goes to
// the allocation-failure handler with alignment 1 and the length).
Box<u8[]> clone_str(const Box<u8[]>& b);

// A boxed interface object: data pointer and a dispatch table laid out
// [drop or null, size, align, operations...] (`V` is that table's type).
template <class V>
class BoxDyn {
    void* data_;
    const V* vtable_;

public:
    BoxDyn(void* data, const V* vtable) : data_(data), vtable_(vtable) {}
    // Moves `value` into a fresh box behind the table `vtable`.
    // The storage follows the table's size and alignment, which are also
    // what the release uses.
    template <class T>
    static BoxDyn new_(T&& value, const V* vtable) {
        using U = std::remove_cvref_t<T>;
        void* p = box_new_uninit(vtable->align, vtable->size);
        detail::ReleaseGuard g{p, vtable->size, vtable->align};
        ::new (p) U(static_cast<T&&>(value));
        g.size = 0;
        return BoxDyn(p, vtable);
    }
    BoxDyn(BoxDyn&& o) : data_(o.data_), vtable_(o.vtable_) { o.data_ = nullptr; }
    BoxDyn& operator=(BoxDyn&& o) {
        BoxDyn tmp(static_cast<BoxDyn&&>(o));
        std::swap(data_, tmp.data_);
        std::swap(vtable_, tmp.vtable_);
        return *this;
    }
    BoxDyn(const BoxDyn&) = delete;
    ~BoxDyn() noexcept(false) {
        if (data_ == nullptr) return;
        detail::ReleaseGuard g{data_, vtable_->size, vtable_->align};
        if (vtable_->drop != nullptr) vtable_->drop(data_);
    }

    void* data() const { return data_; }
    const V* vtable() const { return vtable_; }
    // Gives up ownership: the pair, for a later BoxDyn(data, vtable).
    void* into_raw() {
        void* p = data_;
        data_ = nullptr;
        return p;
    }
};

}  // namespace alloc::boxed

// A list with one entry per element, each in the u32 Debug form.
KELM_FMT_FORM(core::fmt::Debug, ::alloc::boxed::Box<core::u32[]>);
