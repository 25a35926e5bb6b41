// `alloc::ffi::c_str::CString`: an owned NUL-terminated byte string, and the
// errors of building C strings from bytes.
//
// A CString owns one heap block of exactly `len` bytes (alignment 1) whose
// last byte is the only NUL; `len` counts that NUL. Dropping it stores 0 in
// the first byte and frees the block with that size. The boxed borrowed
// form `alloc::boxed::Box<CStr>` has the same representation.
#pragma once

#include <alloc/boxed.hpp>
#include <alloc/string.hpp>
#include <alloc/vec.hpp>
#include <core/ffi/c_str.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/str/error.hpp>

namespace alloc::ffi::c_str {

using ::alloc::vec::Vec;
using ::core::ffi::c_str::CStr;

// Bytes with a NUL at `position` cannot become a C string; the copy made of
// them (without a NUL appended) comes back in `bytes`.
struct NulError {
    usize position;
    Vec<u8> bytes;

    usize nul_position() const { return position; }
    Vec<u8> into_vec() { return static_cast<Vec<u8>&&>(bytes); }
};

// A vector that is not one C string: a NUL before its last byte (at
// `position`), or no NUL; the vector comes back unchanged.
struct FromVecWithNulError {
    enum class Kind : u8 { InteriorNul = 0, NotNulTerminated = 1 };
    Kind kind;
    usize position;  // InteriorNul only
    Vec<u8> bytes;

    core::Slice<u8> as_bytes() const { return bytes.as_slice(); }
    Vec<u8> into_bytes() { return static_cast<Vec<u8>&&>(bytes); }
};

struct IntoStringError;

class CString {
    u8* ptr_;  // null only in a moved-from value
    usize len_;
    CString(u8* p, usize n) : ptr_(p), len_(n) {}
    u8* into_raw_bytes() { return reinterpret_cast<u8*>(into_raw()); }
    friend struct ::core::ffi::c_str::CStr;
    friend class ::alloc::boxed::Box<CStr>;

public:
    // CString::new for each input form; all three behave the same.
    template <class T>
    struct SpecNewImpl;

    // One allocation of exactly length + 1 bytes, never a reallocation on
    // success. A NUL in the input gives NulError with the copy.
    static core::result::Result<CString, NulError> new_(core::Slice<u8> bytes);
    static core::result::Result<CString, NulError> new_(core::SliceMut<u8> bytes);
    static core::result::Result<CString, NulError> new_(core::Str text);

    // Precondition: `v` holds no NUL. Appends one (growing by exactly one
    // byte when full) and trims the block to the length.
    static CString _from_vec_unchecked(Vec<u8> v);
    static CString from_vec_unchecked(Vec<u8> v);
    // A vector whose first NUL is its last byte, trimmed to the length.
    static core::result::Result<CString, FromVecWithNulError> from_vec_with_nul(Vec<u8> v);
    // Precondition: the last byte is the only NUL. Trimmed to the length.
    static CString from_vec_with_nul_unchecked(Vec<u8> v);

    // Takes back a string handed out by into_raw. The length is found with
    // strlen and nothing else is checked: the caller guarantees that `p`
    // came from into_raw of a CString and that its NUL is still the first
    // one, since the block is later freed with exactly that length.
    static CString from_raw(char* p);
    char* into_raw() {
        char* p = reinterpret_cast<char*>(ptr_);
        ptr_ = nullptr;
        len_ = 0;
        return p;
    }

    // The text part as a String without copying (capacity = len, the NUL's
    // byte left as spare); invalid UTF-8 gives the C string back.
    core::result::Result<::alloc::string::String, IntoStringError> into_string();
    // The text part as a vector of capacity len and length len - 1.
    Vec<u8> into_bytes();
    ::alloc::boxed::Box<CStr> into_boxed_c_str();
    // A fresh one-byte block holding only the NUL.
    static CString default_();

    CString(CString&& o) : ptr_(o.ptr_), len_(o.len_) {
        o.ptr_ = nullptr;
        o.len_ = 0;
    }
    CString& operator=(CString&& o) {
        CString tmp(static_cast<CString&&>(o));
        u8* p = ptr_;
        usize n = len_;
        ptr_ = tmp.ptr_;
        len_ = tmp.len_;
        tmp.ptr_ = p;
        tmp.len_ = n;
        return *this;
    }
    CString(const CString&) = delete;
    CString& operator=(const CString&) = delete;
    ~CString();

    CStr as_c_str() const { return CStr{ptr_, len_}; }
    const char* as_ptr() const { return reinterpret_cast<const char*>(ptr_); }
    core::Slice<u8> as_bytes() const { return {ptr_, len_ - 1}; }
    core::Slice<u8> as_bytes_with_nul() const { return {ptr_, len_}; }
};
static_assert(sizeof(CString) == 16);

template <>
struct CString::SpecNewImpl<core::Slice<u8>> {
    static core::result::Result<CString, NulError> spec_new_impl(core::Slice<u8> bytes);
};
template <>
struct CString::SpecNewImpl<core::SliceMut<u8>> {
    static core::result::Result<CString, NulError> spec_new_impl(core::SliceMut<u8> bytes);
};
template <>
struct CString::SpecNewImpl<core::Str> {
    static core::result::Result<CString, NulError> spec_new_impl(core::Str text);
};

inline core::result::Result<CString, NulError> CString::new_(core::Slice<u8> bytes) {
    return SpecNewImpl<core::Slice<u8>>::spec_new_impl(bytes);
}
inline core::result::Result<CString, NulError> CString::new_(core::SliceMut<u8> bytes) {
    return SpecNewImpl<core::SliceMut<u8>>::spec_new_impl(bytes);
}
inline core::result::Result<CString, NulError> CString::new_(core::Str text) {
    return SpecNewImpl<core::Str>::spec_new_impl(text);
}

// The C string restored, and why its text part is not UTF-8.
struct IntoStringError {
    CString inner;
    core::str::error::Utf8Error error;

    CString into_cstring() { return static_cast<CString&&>(inner); }
    core::str::error::Utf8Error utf8_error() const { return error; }
};

}  // namespace alloc::ffi::c_str

// `Box<CStr>`: the pointer and length of an exactly sized block holding a
// C string, NUL included.
template <>
class alloc::boxed::Box<::core::ffi::c_str::CStr> {
    u8* ptr_;
    usize len_;
    Box(u8* p, usize n) : ptr_(p), len_(n) {}
    friend class ::alloc::ffi::c_str::CString;

public:
    // An exact-size copy.
    static Box from(::core::ffi::c_str::CStr s);
    // A fresh one-byte block holding only the NUL.
    static Box default_();

    Box(Box&& o) : ptr_(o.ptr_), len_(o.len_) {
        o.ptr_ = nullptr;
        o.len_ = 0;
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;
    ~Box();

    ::core::ffi::c_str::CStr as_c_str() const { return {ptr_, len_}; }
};

// The Debug form of the borrowed C string.
KELM_FMT_FORM(core::fmt::Debug, ::alloc::ffi::c_str::CString);
KELM_FMT_FORM(core::fmt::Debug, const ::alloc::ffi::c_str::CString*);
// "nul byte found in provided data at position: {}", straight into the sink.
KELM_FMT_FORM(core::fmt::Display, ::alloc::ffi::c_str::NulError);
// NulError(position, [bytes...]).
KELM_FMT_FORM(core::fmt::Debug, ::alloc::ffi::c_str::NulError);
// "data provided contains an interior nul byte at pos {}" or "data provided
// is not nul terminated", straight into the sink.
KELM_FMT_FORM(core::fmt::Display, ::alloc::ffi::c_str::FromVecWithNulError);
// "C string contained non-utf8 bytes", padded.
KELM_FMT_FORM(core::fmt::Display, ::alloc::ffi::c_str::IntoStringError);
