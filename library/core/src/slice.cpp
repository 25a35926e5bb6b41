/*
 * Implements byte-slice comparison and copying, a gcd helper and the text of GetDisjointMutError;
 * lengths are checked before memory is touched.
 */
#include <core/slice.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt/rt.hpp>
#include <core/panicking.hpp>
#include <core/slice/copy_from_slice.hpp>
#include <core/slice/index.hpp>

namespace core::slice {

bool starts_with(Slice<u8> s, Slice<u8> needle) {
    if (needle.len > s.len) return false;
    return needle.len == 0 || __builtin_memcmp(s.ptr, needle.ptr, needle.len) == 0;
}

bool ends_with(Slice<u8> s, Slice<u8> needle) {
    if (needle.len > s.len) return false;
    // The length test above keeps s.len - needle.len from wrapping.
    return needle.len == 0 || __builtin_memcmp(s.ptr + (s.len - needle.len), needle.ptr, needle.len) == 0;
}

void copy_within(SliceMut<u8> s, ::core::ops::range::RangeInclusive<usize> src, usize dest, const Location* loc) {
    auto r = index::range(src, s.len);
    usize count = r.end - r.start;
    // Subtracting from s.len avoids a dest + count that could wrap. With len 10 and src 2..=5,
    // count is 4 and dest may be at most 6.
    if (dest > s.len - count) ::core::panicking::panic_fmt(::core::fmt::format_args<"dest is out of bounds">(), loc);
    if (count != 0) __builtin_memmove(s.ptr + dest, s.ptr + r.start, count);
}

void copy_from_slice_impl(SliceMut<u8> dst, Slice<u8> src, const Location* loc) {
    if (dst.len != src.len) copy_from_slice_impl_::len_mismatch_fail(dst.len, src.len, loc);
    if (src.len != 0) __builtin_memcpy(dst.ptr, src.ptr, src.len);
}

namespace align_to_offsets_ {
// If a < b, the first round just swaps them: (12, 18), (18, 12), (12, 6), (6, 0) gives 6.
usize gcd(usize a, usize b) {
    while (b != 0) {
        usize t = a % b;
        a = b;
        b = t;
    }
    return a;
}
}  // namespace align_to_offsets_

}  // namespace core::slice

namespace core::fmt {

bool Display<::core::slice::GetDisjointMutError>::fmt(const void* value, Formatter& f) {
    // The mask reduces the byte to one of the two kinds.
    u8 kind = static_cast<const ::core::slice::GetDisjointMutError*>(value)->kind & 1;
    return f.pad(kind == 0 ? Str("an index is out of bounds") : Str("there were overlapping indices"));
}

}  // namespace core::fmt
