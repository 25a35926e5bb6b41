/*
 * Makes borrowed C strings from byte spans and writes them and their errors as text. Both
 * constructors search for the first NUL and return a CStr over the caller's memory without
 * copying, so the bytes must outlive it. The stored length counts the NUL, which to_bytes drops
 * before decoding or display.
 */
#include <core/ffi/c_str.hpp>

#include <core/fmt/builder.hpp>
#include <core/str/converts.hpp>
#include <core/bstr.hpp>

namespace core::ffi::c_str {

core::result::Result<CStr, FromBytesWithNulError> CStr::from_bytes_with_nul(core::Slice<u8> bytes) {
    core::option::Option<usize> nul = detail::find_nul(bytes);
    // Empty input ends here too, as it has no NUL.
    if (nul.is_none()) return core::result::Err(FromBytesWithNulError::not_nul_terminated());
    // The first NUL must be the last byte. With "ab", NUL, "c", NUL the search gives 2, and 3
    // differs from 5, so the error carries position 2.
    if (*nul + 1 != bytes.len) return core::result::Err(FromBytesWithNulError::interior_nul(*nul));
    return CStr{bytes.ptr, bytes.len};
}

core::result::Result<CStr, FromBytesUntilNulError> CStr::from_bytes_until_nul(core::Slice<u8> bytes) {
    core::option::Option<usize> nul = detail::find_nul(bytes);
    if (nul.is_none()) return core::result::Err(FromBytesUntilNulError{});
    return CStr{bytes.ptr, *nul + 1};
}

core::result::Result<Str, core::str::error::Utf8Error> CStr::to_str() const {
    return core::str::converts::from_utf8(to_bytes());
}

// dst needs room for len bytes and must not overlap the source.
void CStr::clone_to_uninit(u8* dst) const { __builtin_memcpy(dst, ptr, len); }

}  // namespace core::ffi::c_str

namespace core::fmt {
// Pairs with the extern template declaration in the header, which keeps including files from
// instantiating this form themselves.
template struct Debug<::core::option::Option<::core::ffi::c_str::CStr>>;
}  // namespace core::fmt

bool core::fmt::Debug<::core::ffi::c_str::CStr>::fmt(const void* value, Formatter& f) {
    const auto* s = static_cast<const ::core::ffi::c_str::CStr*>(value);
    ::core::bstr::ByteStr shown = ::core::bstr::ByteStr::of(s->to_bytes());
    return Debug<::core::bstr::ByteStr>::fmt(&shown, f);
}

bool core::fmt::Debug<const ::core::ffi::c_str::CStr*>::fmt(const void* value, Formatter& f) {
    // value is the address of the pointer, so one load yields the CStr to forward.
    return Debug<::core::ffi::c_str::CStr>::fmt(*static_cast<const ::core::ffi::c_str::CStr* const*>(value), f);
}

bool core::fmt::Display<::core::ffi::c_str::FromBytesWithNulError>::fmt(const void* value, Formatter& f) {
    const auto* e = static_cast<const ::core::ffi::c_str::FromBytesWithNulError*>(value);
    if (e->kind == ::core::ffi::c_str::FromBytesWithNulError::Kind::NotNulTerminated)
        return f.write_str(Str("data provided is not nul terminated"));
    return f.write_fmt(format_args<"data provided contains an interior nul byte at byte position {}">(e->position));
}

bool core::fmt::Display<::core::ffi::c_str::FromBytesUntilNulError>::fmt(const void*, Formatter& f) {
    return f.write_str(Str("data provided does not contain a nul"));
}
