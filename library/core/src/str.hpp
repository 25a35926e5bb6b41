// `core::str`: the panics of an invalid text slice.
#pragma once

#include <core/option.hpp>
#include <core/ops/range.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <core/str/iter.hpp>

namespace core::str {

using ::core::panic::location::Location;

// The entry compiled code calls for an invalid slice s[begin..end]; forwards
// to slice_error_fail_rt.
[[noreturn]] void slice_error_fail(const u8* text, usize len, usize begin, usize end, const Location* loc);
// Panics with the message naming the first failed check (bounds, order,
// then character boundaries) at the caller's location.
[[noreturn]] void slice_error_fail_rt(Str s, usize begin, usize end, const Location* loc);
// For contexts that cannot format: "failed to slice string".
[[noreturn]] void slice_error_fail_ct(Str s, usize begin, usize end, const Location* loc);

// The two halves [0, index) and [index, length) of a mutable text, without
// any check: the caller guarantees index <= length on a character boundary.
struct SplitMut {
    core::SliceMut<u8> head;
    core::SliceMut<u8> tail;
};
SplitMut split_at_mut_unchecked(core::SliceMut<u8> s, usize index);

// Whether `index` is 0, the length, or the start of a character.
inline bool is_char_boundary(Str s, usize index) {
    if (index == 0) return true;
    if (index >= s.len) return index == s.len;
    return static_cast<i8>(s.ptr[index]) >= -64;
}

// `<str>::escape_debug`, `<str>::escape_default`, `<str>::escape_unicode`.
iter::EscapeDebug escape_debug(Str s);
iter::EscapeDefault escape_default(Str s);
iter::EscapeUnicode escape_unicode(Str s);

// `<str>::trim_matches` for a character predicate (with
// `core::char_::is_whitespace`: trimming white space); an all-matching text
// gives the empty text at its start.
Str trim_matches(Str s, bool (*pred)(u32));
// `<str>::trim_start_matches` by a text: every repetition of `prefix` that
// follows the previous one from index 0 is removed; an empty prefix removes
// nothing.
Str trim_start_matches(Str s, Str prefix);

// `<str>::trim_end_matches` by a text: every repetition of `suffix` that
// precedes the previous one from the end is removed; an empty suffix removes
// nothing.
Str trim_end_matches(Str s, Str suffix);
// `<str>::rfind` of a text: the start of the last occurrence of `needle`
// (the length for the empty needle).
core::option::Option<usize> rfind(Str s, Str needle);
// `<str>::strip_suffix` of a text: `s` without `suffix` when it ends with it.
core::option::Option<Str> strip_suffix(Str s, Str suffix);

// `<str>::substr_range`: the byte range of `sub` inside `s`, when it lies
// there (compared by address, not by content).
core::option::Option<core::ops::range::Range<usize>> substr_range(Str s, Str sub);

}  // namespace core::str
