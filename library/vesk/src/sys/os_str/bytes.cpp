/*
 * Decides where a byte string may be split and prints such strings as text. The inline check in
 * Slice settles the ends and ASCII neighbours and leaves the rest to slow_path, which tests the
 * bytes on both sides of the index for a complete UTF-8 character. The four formatting entry
 * points cast the erased pointer back to its type and share one display and one debug helper.
 */
#include <vesk/sys/os_str/bytes.hpp>

#include <core/bstr.hpp>
#include <core/str/converts.hpp>
#include <core/str/lossy.hpp>

namespace vesk::sys::os_str::bytes {

namespace {
bool is_utf8(const u8* p, usize n) { return core::str::converts::from_utf8({p, n}).is_ok(); }
}  // namespace

bool Slice::try_check_public_boundary_::slow_path(core::Slice<u8> bytes, usize index) {
    const u8* p = bytes.ptr;
    const usize n = bytes.len;
    if (index > n) return false;
    // A complete character starts at the index.
    usize ahead = n - index < 4 ? n - index : 4;
    auto forward = core::str::converts::from_utf8({p + index, ahead});
    // The four-byte window may cut off a following character, so a non-empty valid prefix is
    // enough: C3 A9 E2 82 fails as a whole but has a valid prefix of 2.
    if (forward.is_ok() || forward.error().valid_prefix_len != 0) return true;
    if (index < 2) return false;
    // A complete multi-byte character ends at the index.
    usize most = index < 4 ? index : 4;
    // Lengths start at 2 because the caller has already ruled out an ASCII byte before the index.
    // For 61 C3 A9 FF at index 3, nothing valid starts at FF, but k = 2 finds C3 A9.
    for (usize k = 2; k <= most; k++)
        if (is_utf8(p + index - k, k)) return true;
    return false;
}

namespace {

bool display_bytes(core::Slice<u8> bytes, core::fmt::Formatter& f) {
    ::core::bstr::ByteStr shown = ::core::bstr::ByteStr::of(bytes);
    return core::fmt::Display<::core::bstr::ByteStr>::fmt(&shown, f);
}

bool debug_bytes(core::Slice<u8> bytes, core::fmt::Formatter& f) {
    ::core::str::lossy::Debug shown{bytes};
    return core::fmt::Debug<::core::str::lossy::Debug>::fmt(&shown, f);
}

}  // namespace

}  // namespace vesk::sys::os_str::bytes

using ::vesk::sys::os_str::bytes::debug_bytes;
using ::vesk::sys::os_str::bytes::display_bytes;

bool core::fmt::Display<::vesk::sys::os_str::bytes::Buf>::fmt(const void* value, Formatter& f) {
    return display_bytes(static_cast<const ::vesk::sys::os_str::bytes::Buf*>(value)->inner.as_slice(), f);
}
bool core::fmt::Display<::vesk::sys::os_str::bytes::Slice>::fmt(const void* value, Formatter& f) {
    return display_bytes(static_cast<const ::vesk::sys::os_str::bytes::Slice*>(value)->inner, f);
}
bool core::fmt::Debug<::vesk::sys::os_str::bytes::Buf>::fmt(const void* value, Formatter& f) {
    return debug_bytes(static_cast<const ::vesk::sys::os_str::bytes::Buf*>(value)->inner.as_slice(), f);
}
bool core::fmt::Debug<::vesk::sys::os_str::bytes::Slice>::fmt(const void* value, Formatter& f) {
    return debug_bytes(static_cast<const ::vesk::sys::os_str::bytes::Slice*>(value)->inner, f);
}
