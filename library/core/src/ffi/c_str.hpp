// `core::ffi::c_str::CStr`: a borrowed NUL-terminated byte string, the form
// in which names and texts are handed to the C library and the kernel.
//
// A CStr is the reference itself, (pointer, length), where the length
// counts the terminating NUL (so it is at least 1) and that NUL is the only
// one. The text part is the first length - 1 bytes.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/option/debug.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/slice/memchr.hpp>
#include <core/str/error.hpp>

// The owning forms live in the heap layer; the operations below that make
// them are defined there (include <alloc/ffi/c_str.hpp> to call them).
namespace alloc::borrow {
template <class B>
class Cow;
}  // namespace alloc::borrow
namespace alloc::ffi::c_str {
class CString;
}  // namespace alloc::ffi::c_str

namespace core::ffi::c_str {

// Why bytes are not one C string: a NUL before the last byte (at
// `position`), or no NUL at all.
struct FromBytesWithNulError {
    enum class Kind : u8 { InteriorNul = 0, NotNulTerminated = 1 };
    Kind kind;
    usize position;  // InteriorNul only

    static FromBytesWithNulError interior_nul(usize p) { return {Kind::InteriorNul, p}; }
    static FromBytesWithNulError not_nul_terminated() { return {Kind::NotNulTerminated, 0}; }
};

// The bytes hold no NUL.
struct FromBytesUntilNulError {};

struct CStr {
    const u8* ptr;
    usize len;  // including the NUL

    // The bytes as a C string when their first NUL is the last byte.
    static core::result::Result<CStr, FromBytesWithNulError> from_bytes_with_nul(core::Slice<u8> bytes);
    // The bytes up to and including the first NUL; the rest is ignored.
    static core::result::Result<CStr, FromBytesUntilNulError> from_bytes_until_nul(core::Slice<u8> bytes);
    // Precondition: the last byte is the only NUL.
    static CStr from_bytes_with_nul_unchecked(core::Slice<u8> bytes) { return {bytes.ptr, bytes.len}; }

    const char* as_ptr() const { return reinterpret_cast<const char*>(ptr); }
    core::Slice<u8> to_bytes() const { return {ptr, len - 1}; }
    core::Slice<u8> to_bytes_with_nul() const { return {ptr, len}; }
    usize count_bytes() const { return len - 1; }
    bool is_empty() const { return len == 1; }

    // The text part as text, or where it stops being UTF-8.
    core::result::Result<Str, core::str::error::Utf8Error> to_str() const;
    // The text part with one U+FFFD per invalid sequence; borrowed when valid.
    ::alloc::borrow::Cow<Str> to_string_lossy() const;
    // An exact-size owned copy, the NUL included.
    ::alloc::ffi::c_str::CString to_owned() const;
    // Makes `target` an exact-size copy, reusing its block when the lengths
    // are equal.
    void clone_into(::alloc::ffi::c_str::CString& target) const;
    // Copies all `len` bytes, the NUL included, to `dst`.
    void clone_to_uninit(u8* dst) const;
};
static_assert(sizeof(CStr) == 16);

namespace detail {
// The first NUL, by the byte-search rule: spans under 16 bytes byte by byte,
// longer ones through the word search.
KELM_INLINE core::option::Option<usize> find_nul(core::Slice<u8> bytes) {
    if (bytes.len < 16) {
        for (usize i = 0; i < bytes.len; i++)
            if (bytes.ptr[i] == 0) return i;
        return core::option::None;
    }
    return core::slice::memchr::memchr_aligned(0, bytes);
}
}  // namespace detail

}  // namespace core::ffi::c_str

// The quoted, escaped form of the text part (the NUL not shown), without
// padding; the reference form forwards to it.
KELM_FMT_FORM(core::fmt::Debug, ::core::ffi::c_str::CStr);
KELM_FMT_FORM(core::fmt::Debug, const ::core::ffi::c_str::CStr*);
// "data provided contains an interior nul byte at byte position {}" or
// "data provided is not nul terminated", straight into the sink.
KELM_FMT_FORM(core::fmt::Display, ::core::ffi::c_str::FromBytesWithNulError);
// "data provided does not contain a nul", straight into the sink.
KELM_FMT_FORM(core::fmt::Display, ::core::ffi::c_str::FromBytesUntilNulError);

namespace core::fmt {
// Some("...") or None for an optional borrowed C string.
extern template struct Debug<::core::option::Option<::core::ffi::c_str::CStr>>;
}  // namespace core::fmt
