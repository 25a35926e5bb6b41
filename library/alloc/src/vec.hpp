// `alloc::vec::Vec<T>`: growable array {capacity, pointer, length} over the
// growable-buffer core. Elements [0, length) are initialised.
//
// The generic half lives here and is instantiated by callers; the capacity
// test of every push and reserve is inline, growth is out of line.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <alloc/boxed.hpp>
#include <alloc/raw_vec.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>

namespace alloc::vec {

using ::alloc::collections::TryReserveError;
using ::alloc::raw_vec::Relocatable;
using ::core::panic::location::Location;

// Index assertions: "insertion index (is {}) should be <= len (is {})" and
// its kin, all at the caller's location except swap_remove's fixed one.
namespace insert_mut {
[[noreturn]] void assert_failed(usize index, usize len, const Location* loc);
}
namespace swap_remove {
[[noreturn]] void assert_failed(usize index, usize len);
}
namespace remove {
[[noreturn]] void assert_failed(usize index, usize len, const Location* loc);
}
namespace split_off {
[[noreturn]] void assert_failed(usize at, usize len, const Location* loc);
}

template <Relocatable T>
class Vec {
    ::alloc::raw_vec::RawVec<T> buf_;
    usize len_;

public:
    Vec() : buf_(::alloc::raw_vec::RawVec<T>::dangling()), len_(0) {}
    static Vec with_capacity(usize n) { return Vec(::alloc::raw_vec::RawVec<T>::with_capacity(n), 0); }
    // Takes over a block of `cap` elements of which `len` are initialised.
    static Vec from_raw_parts(T* ptr, usize len, usize cap) {
        return Vec(::alloc::raw_vec::RawVec<T>{{cap, reinterpret_cast<u8*>(ptr)}}, len);
    }
    // Copy of a slice at exactly its length (the byte instance is exported).
    // A static_assert, not a constraint: clang rejects the explicit
    // specialisation below of a constrained member.
    static Vec to_vec(core::Slice<T> s) {
        static_assert(std::is_copy_constructible_v<T>, "to_vec copies the elements");
        Vec v = with_capacity(s.len);
        v.extend_from_slice(s);
        return v;
    }

    Vec(Vec&& o) : buf_(o.buf_), len_(o.len_) {
        o.buf_ = ::alloc::raw_vec::RawVec<T>::dangling();
        o.len_ = 0;
    }
    Vec& operator=(Vec&& o) {
        if (this != &o) {
            drop_all();
            buf_ = o.buf_;
            len_ = o.len_;
            o.buf_ = ::alloc::raw_vec::RawVec<T>::dangling();
            o.len_ = 0;
        }
        return *this;
    }
    Vec(const Vec&) = delete;
    Vec& operator=(const Vec&) = delete;
    ~Vec() noexcept(false) { drop_all(); }

    Vec clone() const
        requires std::is_copy_constructible_v<T>
    {
        Vec v = with_capacity(len_);
        v.extend_from_slice(as_slice());
        return v;
    }

    usize len() const { return len_; }
    bool is_empty() const { return len_ == 0; }
    usize capacity() const { return buf_.capacity(); }
    T* as_mut_ptr() { return buf_.ptr(); }
    const T* as_ptr() const { return buf_.ptr(); }
    core::Slice<T> as_slice() const { return {buf_.ptr(), len_}; }
    core::SliceMut<T> as_mut_slice() { return {buf_.ptr(), len_}; }
    T& operator[](usize i) { return buf_.ptr()[i]; }
    const T& operator[](usize i) const { return buf_.ptr()[i]; }
    T* begin() { return buf_.ptr(); }
    T* end() { return buf_.ptr() + len_; }
    const T* begin() const { return buf_.ptr(); }
    const T* end() const { return buf_.ptr() + len_; }

    // Precondition: new_len <= capacity and elements [0, new_len) are
    // initialised.
    void set_len(usize new_len) { len_ = new_len; }
    // Gives up the buffer: {capacity, pointer, length} move to the caller.
    ::alloc::raw_vec::RawVecInner into_raw_parts(usize* len) {
        auto inner = buf_.inner;
        *len = len_;
        buf_ = ::alloc::raw_vec::RawVec<T>::dangling();
        len_ = 0;
        return inner;
    }

    // The elements as an exactly sized box: the block shrinks to the length
    // (released, pointer = alignment, when empty). A refused shrink goes to
    // handle_error; should that unwind, the old block is released with it.
    ::alloc::boxed::Box<T[]> into_boxed_slice() {
        constexpr usize size = sizeof(T), align = alignof(T);
        usize len;
        ::alloc::raw_vec::RawVecInner raw = into_raw_parts(&len);
        u8* p = raw.ptr;
        if (raw.cap != len && len == 0) {
            __kelmc::__kelm_dealloc(raw.ptr, raw.cap * size, align);
            p = reinterpret_cast<u8*>(align);
        } else if (raw.cap != len) {
            p = __kelmc::__kelm_realloc(raw.ptr, raw.cap * size, align, len * size);
            if (p == nullptr) {
                ::alloc::boxed::detail::ReleaseGuard old{raw.ptr, raw.cap * size, align};
                ::alloc::raw_vec::handle_error(TryReserveError::alloc_error({len * size, align}));
            }
        }
        return ::alloc::boxed::Box<T[]>::from_raw(reinterpret_cast<T*>(p), len);
    }

    void reserve(usize additional) { buf_.reserve(len_, additional); }
    void reserve_exact(usize additional) { buf_.reserve_exact(len_, additional); }
    core::result::Result<core::Unit, TryReserveError> try_reserve(usize additional) {
        return buf_.try_reserve(len_, additional);
    }
    core::result::Result<core::Unit, TryReserveError> try_reserve_exact(usize additional) {
        return buf_.try_reserve_exact(len_, additional);
    }

    void push(T value) {
        // The length is read once: a byte store may alias the fields, and
        // growth leaves the length alone.
        usize len = len_;
        if (len == buf_.capacity()) buf_.grow_one();
        ::new (buf_.ptr() + len) T(static_cast<T&&>(value));
        len_ = len + 1;
    }
    core::option::Option<T> pop() {
        if (len_ == 0) return core::option::None;
        len_--;
        T* slot = buf_.ptr() + len_;
        core::option::Option<T> out(static_cast<T&&>(*slot));
        slot->~T();
        return out;
    }

    // Precondition: `s` does not point into this vector (growth may move it).
    void extend_from_slice(core::Slice<T> s)
        requires std::is_copy_constructible_v<T>
    {
        reserve(s.len);
        T* dst = buf_.ptr() + len_;
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (s.len != 0) __builtin_memcpy(dst, s.ptr, s.len * sizeof(T));
        } else {
            for (usize i = 0; i < s.len; i++) ::new (dst + i) T(s.ptr[i]);
        }
        len_ += s.len;
    }

    void insert(usize index, T value, const Location* loc) {
        if (index > len_) insert_mut::assert_failed(index, len_, loc);
        if (len_ == buf_.capacity()) buf_.grow_one();
        T* p = buf_.ptr() + index;
        if (index < len_) __builtin_memmove(static_cast<void*>(p + 1), p, (len_ - index) * sizeof(T));
        ::new (p) T(static_cast<T&&>(value));
        len_++;
    }
    T remove(usize index, const Location* loc) {
        if (index >= len_) remove::assert_failed(index, len_, loc);
        T* p = buf_.ptr() + index;
        T out(static_cast<T&&>(*p));
        p->~T();
        __builtin_memmove(static_cast<void*>(p), p + 1, (len_ - index - 1) * sizeof(T));
        len_--;
        return out;
    }
    T swap_remove(usize index) {
        if (index >= len_) swap_remove::assert_failed(index, len_);
        T* p = buf_.ptr() + index;
        T out(static_cast<T&&>(*p));
        p->~T();
        len_--;
        if (index != len_) __builtin_memcpy(static_cast<void*>(p), buf_.ptr() + len_, sizeof(T));
        return out;
    }
    Vec split_off(usize at, const Location* loc) {
        if (at > len_) split_off::assert_failed(at, len_, loc);
        usize n = len_ - at;
        Vec other = with_capacity(n);
        if (n != 0) __builtin_memcpy(static_cast<void*>(other.buf_.ptr()), buf_.ptr() + at, n * sizeof(T));
        other.len_ = n;
        len_ = at;
        return other;
    }

    void truncate(usize new_len) {
        if (new_len >= len_) return;
        usize old = len_;
        len_ = new_len;
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (usize i = new_len; i < old; i++) buf_.ptr()[i].~T();
    }
    void clear() { truncate(0); }

private:
    Vec(::alloc::raw_vec::RawVec<T> b, usize len) : buf_(b), len_(len) {}

    void drop_all() {
        truncate(0);
        buf_.drop();
    }
};

// The exported byte instance.
template <>
Vec<u8> Vec<u8>::to_vec(core::Slice<u8> s);

static_assert(sizeof(Vec<u8>) == 24);

}  // namespace alloc::vec

namespace alloc::raw_vec {
template <class T>
struct TriviallyRelocatable<::alloc::vec::Vec<T>> : std::true_type {};
}  // namespace alloc::raw_vec

// A Debug list of the bytes, each in the u8 Debug form.
template <>
struct core::fmt::Debug<::alloc::vec::Vec<core::u8>> {
    static bool fmt(const void* value, Formatter& f);
};
