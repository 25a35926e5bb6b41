// The argv and envp arrays handed to exec: owned C strings behind a vector
// of pointers whose last element is always null, so that the buffer goes to
// the C library unchanged.
#pragma once

#pragma push_macro("unix")
#undef unix

#include <alloc/ffi/c_str.hpp>
#include <alloc/vec.hpp>
#include <core/ffi/c_str.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>

namespace vesk::sys::process::unix::common::cstring_array {

using ::alloc::ffi::c_str::CString;
using ::core::ffi::c_str::CStr;

// Strings in order as C strings (length by strlen, plus the NUL).
class CStringIter {
    const char* const* ptr_;
    const char* const* end_;

public:
    CStringIter(const char* const* p, const char* const* e) : ptr_(p), end_(e) {}
    usize len() const { return static_cast<usize>(end_ - ptr_); }
    ::core::option::Option<CStr> next() {
        if (ptr_ == end_) return ::core::option::None;
        const char* s = *ptr_++;
        return CStr{reinterpret_cast<const u8*>(s), __builtin_strlen(s) + 1};
    }
};

class CStringArray {
    // Owned strings (from CString::into_raw), then one null.
    ::alloc::vec::Vec<const char*> ptrs_;

    explicit CStringArray(::alloc::vec::Vec<const char*> v) : ptrs_(static_cast<::alloc::vec::Vec<const char*>&&>(v)) {}

public:
    // Room for `n` strings; holds only the null.
    static CStringArray with_capacity(usize n);

    CStringArray(CStringArray&& o) = default;
    CStringArray& operator=(CStringArray&& o) = default;
    CStringArray(const CStringArray&) = delete;
    ~CStringArray() noexcept(false);

    // The number of strings (the null not counted).
    usize len() const { return ptrs_.len() - 1; }
    void push(CString s);
    // Replaces string `i` (freeing the old one); `i` past the strings is
    // the index-out-of-bounds panic.
    void write(usize i, CString s, const ::core::panic::location::Location* loc);
    // String `i`; past the strings is the index-out-of-bounds panic.
    CStr index(usize i, const ::core::panic::location::Location* loc) const;
    CStr operator[](usize i) const { return index(i, KELM_HERE()); }
    CStringIter iter() const { return CStringIter(ptrs_.as_ptr(), ptrs_.as_ptr() + len()); }
    // The argv or envp pointer.
    char* const* as_ptr() const { return const_cast<char* const*>(ptrs_.as_ptr()); }
};
static_assert(sizeof(CStringArray) == 24);

}  // namespace vesk::sys::process::unix::common::cstring_array

namespace alloc::raw_vec {
template <>
struct TriviallyRelocatable<::vesk::sys::process::unix::common::cstring_array::CStringArray> : std::true_type {};
}  // namespace alloc::raw_vec

// A list of the strings in the C-string Debug form.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::common::cstring_array::CStringArray);

#pragma pop_macro("unix")
