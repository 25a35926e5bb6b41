/*
 * Reads the C library's version string and cuts it at its first two dots to get the major and
 * minor numbers.
 */
#include <vesk/sys/pal/unix/conf.hpp>

#include <gnu/libc-version.h>
#include <string.h>

#include <core/num/int_parse.hpp>
#include <core/str/converts.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::pal::unix::conf {

using ::core::option::None;
using ::core::option::Option;
using ::core::option::Some;

namespace {
bool parse_piece(const u8* p, usize n, usize* out) {
    auto r = ::core::num::int_parse::parse<u64>(p, n, 10);
    if (r.is_err()) return false;
    *out = static_cast<usize>(r.value());
    return true;
}
}  // namespace

Option<GlibcVersion> parse_version(::core::Slice<u8> text) {
    if (::core::str::converts::from_utf8(text).is_err()) return None;
    const u8* p = text.ptr;
    usize n = text.len;
    usize dot = 0;
    while (dot < n && p[dot] != '.') dot++;
    if (dot == n) return None;
    // A missing second dot is fine, since the minor piece then runs to the end of the text. Both
    // "2.31" and "2.31.9" give dot = 1 and end = 4, so the minor piece is the two bytes "31".
    usize end = dot + 1;
    while (end < n && p[end] != '.') end++;
    GlibcVersion v;
    if (!parse_piece(p, dot, &v.major) || !parse_piece(p + dot + 1, end - dot - 1, &v.minor)) return None;
    return Some(v);
}

Option<GlibcVersion> glibc_version() {
    const char* s = gnu_get_libc_version();
    return parse_version(::core::Slice<u8>{reinterpret_cast<const u8*>(s), strlen(s)});
}

}  // namespace vesk::sys::pal::unix::conf

#pragma pop_macro("unix")
