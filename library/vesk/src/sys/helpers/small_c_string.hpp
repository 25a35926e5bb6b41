// Byte strings handed to system calls as NUL-terminated C strings.
//
// Short strings (up to CSTR_STACK_LIMIT - 1 bytes) are copied to a stack
// buffer, longer ones into one heap block; an interior NUL byte is refused
// with one fixed InvalidInput error before the callback (and so the system
// call) runs. The callback gets the NUL-terminated bytes and returns the
// caller's result type R, which must be constructible from an I/O error.
#pragma once

#include <alloc/ffi/c_str.hpp>
#include <core/ffi/c_str.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <vesk/io/error.hpp>

namespace vesk::sys::helpers::small_c_string {

using ::core::Slice;

inline constexpr usize CSTR_STACK_LIMIT = 384;

// InvalidInput "file name contained an unexpected NUL byte".
extern const ::vesk::io::error::StaticErrorMessage NUL_ERR;

inline ::vesk::io::Error nul_error() { return ::vesk::io::Error::from_static(&NUL_ERR); }

// The heap half: one C string of exactly length + 1 bytes, released (also
// when the callback unwinds) by the C string's own destructor.
template <class R, class F>
R run_with_cstr_allocating(Slice<u8> bytes, F&& f) {
    auto s = ::alloc::ffi::c_str::CString::new_(bytes);
    if (s.is_err()) return R(::core::result::Err(nul_error()));
    return f(s.value().as_ptr());
}

// The conversion every path and name goes through.
template <class R, class F>
R run_with_cstr(Slice<u8> bytes, F&& f) {
    if (bytes.len >= CSTR_STACK_LIMIT) return run_with_cstr_allocating<R>(bytes, static_cast<F&&>(f));
    char buf[CSTR_STACK_LIMIT];
    if (bytes.len != 0) __builtin_memcpy(buf, bytes.ptr, bytes.len);
    buf[bytes.len] = 0;
    auto c = ::core::ffi::c_str::CStr::from_bytes_with_nul({reinterpret_cast<const u8*>(buf), bytes.len + 1});
    if (c.is_err()) return R(::core::result::Err(nul_error()));
    return f(c.value().as_ptr());
}

// Two strings: the second is converted inside the first's callback.
template <class R, class F>
R run_with_cstr2(Slice<u8> a, Slice<u8> b, F&& f) {
    return run_with_cstr<R>(a, [&](const char* ca) {
        return run_with_cstr<R>(b, [&](const char* cb) { return f(ca, cb); });
    });
}

}  // namespace vesk::sys::helpers::small_c_string
