/*
 * Implements splitting, ASCII case conversion, UTF-8 checking and formatting for the platform's
 * string types, which hold bytes that need not be valid UTF-8. The case functions work on a fresh
 * copy and leave the source untouched. The formatting functions at the end unwrap their argument,
 * through one or more pointers where needed, and delegate to the formatters of the underlying byte
 * types.
 */
#include <vesk/ffi/os_str.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <core/str/converts.hpp>

namespace vesk::ffi::os_str {

namespace {

// ASCII case change in place: wide blocks first (192, then 16 bytes, loops
// the compiler turns into vector code), then single bytes.
template <bool Upper>
KELM_INLINE u8 change_case(u8 b) {
    // The subtraction turns bytes below 'a' into huge unsigned values, so one comparison checks
    // both ends of the range. For 'a' (97) it yields 1 << 5 = 32, and 97 ^ 32 = 65 is 'A'; bytes
    // outside the range are combined with 0 and stay as they are.
    if constexpr (Upper) return static_cast<u8>(b ^ ((b - 'a' < 26u) << 5));
    else return static_cast<u8>(b | ((b - 'A' < 26u) << 5));
}

// p and n are references, so each call resumes where the last one stopped. For 220 bytes, the 192
// pass leaves 28, the 16 pass leaves 12, and the single-byte pass finishes them.
template <bool Upper, usize N>
KELM_INLINE void change_blocks(u8*& p, usize& n) {
    for (; n >= N; n -= N, p += N)
        for (usize i = 0; i < N; i++) p[i] = change_case<Upper>(p[i]);
}

template <bool Upper>
OsString ascii_case_copy(core::Slice<u8> bytes) {
    ::alloc::vec::Vec<u8> v = ::alloc::vec::Vec<u8>::to_vec(bytes);
    u8* p = v.as_mut_ptr();
    usize n = v.len();
    change_blocks<Upper, 192>(p, n);
    change_blocks<Upper, 16>(p, n);
    change_blocks<Upper, 1>(p, n);
    return OsString::from_vec(static_cast<::alloc::vec::Vec<u8>&&>(v));
}

}  // namespace

// Both halves borrow the original bytes; an index that is not a boundary gives none instead of a
// panic.
core::option::Option<SplitAt> OsStr::split_at_checked(usize index) const {
    if (!inner.is_public_boundary(index)) return core::option::None;
    core::Slice<u8> b = inner.inner;
    return SplitAt{new_(core::Slice<u8>{b.ptr, index}), new_(core::Slice<u8>{b.ptr + index, b.len - index})};
}

// Panics on a bad index, reporting the location passed in as loc.
SplitAt OsStr::split_at(usize index, const core::panic::location::Location* loc) const {
    core::option::Option<SplitAt> parts = split_at_checked(index);
    if (parts.is_none())
        core::panicking::panic_fmt(core::fmt::format_args<"byte index {} is not an OsStr boundary">(index), loc);
    return *parts;
}

OsString OsStr::to_ascii_lowercase() const { return ascii_case_copy<false>(inner.inner); }
OsString OsStr::to_ascii_uppercase() const { return ascii_case_copy<true>(inner.inner); }

core::result::Result<core::Str, core::str::error::Utf8Error> OsStr::to_str() const {
    return core::str::converts::from_utf8(inner.inner);
}

Display OsStr::display() const { return Display{*this}; }

::alloc::boxed::Box<OsStr> OsString::into_boxed_os_str() {
    return ::alloc::boxed::Box<OsStr>(into_vec().into_boxed_slice());
}

// Appends the text and returns false in every case, as there is no error to report.
bool OsString::write_str(core::Str s) {
    inner_.inner.extend_from_slice({s.ptr, s.len});
    return false;
}

}  // namespace vesk::ffi::os_str

namespace core::fmt {
// Explicit instantiations, so the code for these two Option formatters is emitted in this
// translation unit.
template struct Debug<::core::option::Option<::vesk::ffi::os_str::OsStr>>;
template struct Debug<::core::option::Option<const ::vesk::ffi::os_str::OsStr*>>;
}  // namespace core::fmt

namespace {
using ::vesk::ffi::os_str::OsStr;
using ::vesk::ffi::os_str::OsString;
using PlatformSlice = ::vesk::sys::os_str::bytes::Slice;

// Shared by the overloads below that end up with an OsStr, so they all print alike.
bool debug_of(OsStr s, core::fmt::Formatter& f) { return core::fmt::Debug<PlatformSlice>::fmt(&s.inner, f); }
}  // namespace

bool core::fmt::Display<::vesk::ffi::os_str::Display>::fmt(const void* value, Formatter& f) {
    return Display<PlatformSlice>::fmt(&static_cast<const ::vesk::ffi::os_str::Display*>(value)->inner.inner, f);
}
bool core::fmt::Debug<::vesk::ffi::os_str::Display>::fmt(const void* value, Formatter& f) {
    return debug_of(static_cast<const ::vesk::ffi::os_str::Display*>(value)->inner, f);
}
bool core::fmt::Debug<OsStr>::fmt(const void* value, Formatter& f) {
    return debug_of(*static_cast<const OsStr*>(value), f);
}
bool core::fmt::Debug<OsString>::fmt(const void* value, Formatter& f) {
    return Debug<::vesk::sys::os_str::bytes::Buf>::fmt(&static_cast<const OsString*>(value)->as_inner(), f);
}
bool core::fmt::Debug<const OsStr*>::fmt(const void* value, Formatter& f) {
    return debug_of(**static_cast<const OsStr* const*>(value), f);
}
bool core::fmt::Debug<const OsString*>::fmt(const void* value, Formatter& f) {
    return debug_of((*static_cast<const OsString* const*>(value))->as_os_str(), f);
}
// The formatted value is itself a pointer to a pointer, so value has to be dereferenced twice
// before the string's own pointer is reached.
bool core::fmt::Debug<const OsString* const*>::fmt(const void* value, Formatter& f) {
    return debug_of((**static_cast<const OsString* const* const*>(value))->as_os_str(), f);
}
