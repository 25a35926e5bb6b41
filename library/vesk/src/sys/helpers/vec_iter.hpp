// An owning iterator over the elements of a vector, as the snapshots of the
// environment and of the arguments hand them out: {buffer, next, capacity,
// end}. Elements are moved out from either end; those not yet handed out
// are destroyed, and the buffer released, with the iterator.
#pragma once

#include <alloc/alloc.hpp>
#include <alloc/vec.hpp>
#include <core/fmt/builders.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace vesk::sys::helpers::vec_iter {

template <class T>
class VecIter {
    T* buf_;
    T* ptr_;
    usize cap_;
    T* end_;

public:
    explicit VecIter(::alloc::vec::Vec<T> v) {
        usize len;
        ::alloc::raw_vec::RawVecInner raw = v.into_raw_parts(&len);
        buf_ = reinterpret_cast<T*>(raw.ptr);
        ptr_ = buf_;
        cap_ = raw.cap;
        end_ = buf_ + len;
    }
    VecIter(VecIter&& o) : buf_(o.buf_), ptr_(o.ptr_), cap_(o.cap_), end_(o.end_) {
        o.cap_ = 0;
        o.ptr_ = o.end_;
    }
    VecIter(const VecIter&) = delete;
    VecIter& operator=(const VecIter&) = delete;
    ~VecIter() noexcept(false) {
        // The vector drops what is left and releases the buffer.
        usize left = static_cast<usize>(end_ - ptr_);
        if (left != 0 && ptr_ != buf_) __builtin_memmove(static_cast<void*>(buf_), ptr_, left * sizeof(T));
        ::alloc::vec::Vec<T>::from_raw_parts(buf_, left, cap_);
    }

    core::option::Option<T> next() {
        if (ptr_ == end_) return core::option::None;
        return core::option::Some(static_cast<T&&>(*ptr_++));
    }
    core::option::Option<T> next_back() {
        if (ptr_ == end_) return core::option::None;
        return core::option::Some(static_cast<T&&>(*--end_));
    }
    usize len() const { return static_cast<usize>(end_ - ptr_); }
    core::Slice<T> as_slice() const { return core::Slice<T>{ptr_, len()}; }

    // A list of the elements not yet handed out.
    bool fmt_debug(core::fmt::Formatter& f) const {
        auto l = f.debug_list();
        for (const T* p = ptr_; p != end_; p++) l.entry(*p);
        return l.finish();
    }
};

}  // namespace vesk::sys::helpers::vec_iter
