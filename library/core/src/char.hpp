// `core::char_`: per-character escapes and case mapping, and the
// White_Space test.
#pragma once

#include <core/escape.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/unicode/unicode_data/conversions.hpp>
#include <core/unicode/unicode_data/white_space.hpp>

namespace core::char_ {

// Three bytes, each 0 or 1, in this order.
struct EscapeFlags {
    bool grapheme_extenders;
    bool single_quote;
    bool double_quote;
};
static_assert(sizeof(EscapeFlags) == 3);

inline constexpr EscapeFlags ESCAPE_ALL{true, true, true};

// The Debug escape of one character: escape bytes, or the character itself.
struct EscapeDebug {
    core::escape::MaybeEscaped inner;
    bool next(u32* out) { return inner.next(out); }
    bool next_back(u32* out) { return inner.next_back(out); }
    usize len() const { return inner.len(); }
};
// An escape held as bytes only.
struct EscapeBytes {
    core::escape::EscapeIterInner<10> inner;
    bool next(u32* out) {
        u8 b;
        if (!inner.next(&b)) return false;
        *out = b;
        return true;
    }
    bool next_back(u32* out) {
        u8 b;
        if (!inner.next_back(&b)) return false;
        *out = b;
        return true;
    }
};
struct EscapeUnicode : EscapeBytes {};
struct EscapeDefault : EscapeBytes {};

// `<char>::escape_debug_ext`: control escapes, the quotes the flags name,
// grapheme extenders (from U+0300, when asked) and non-printable characters
// as \u{...}; everything else stays itself.
EscapeDebug escape_debug_ext(u32 c, EscapeFlags flags);
// `<char>::escape_unicode`.
EscapeUnicode escape_unicode(u32 c);
// `<char>::escape_default`: \t \n \r, both quotes and the backslash after a
// backslash, U+0020..U+007E themselves, everything else \u{...}.
EscapeDefault escape_default(u32 c);

// `<char>::is_whitespace`: the White_Space property.
KELM_INLINE bool is_whitespace(u32 c) { return core::unicode::unicode_data::white_space::lookup(c); }

// The one to three characters of a case mapping, walked from both ends.
struct CaseMappingIter {
    usize start;
    usize end;
    u32 chars[3];

    static CaseMappingIter of(core::unicode::unicode_data::conversions::Mapped m) {
        return {0, m.len(), {m.chars[0], m.chars[1], m.chars[2]}};
    }
    core::option::Option<u32> next() {
        if (start >= end) return core::option::None;
        return chars[start++];
    }
    core::option::Option<u32> next_back() {
        if (start >= end) return core::option::None;
        return chars[--end];
    }
    usize count() const { return end - start; }
    core::option::Option<u32> last() const {
        if (start >= end) return core::option::None;
        return chars[end - 1];
    }
    // The shortfall: n minus the characters skipped (0 when all were).
    usize advance_by(usize n) {
        usize k = n < end - start ? n : end - start;
        start += k;
        return n - k;
    }
    usize advance_back_by(usize n) {
        usize k = n < end - start ? n : end - start;
        end -= k;
        return n - k;
    }
    u32 get_unchecked(usize i) const { return chars[start + i]; }
};
static_assert(sizeof(CaseMappingIter) == 32);

struct ToLowercase : CaseMappingIter {};
struct ToUppercase : CaseMappingIter {};
struct ToTitlecase : CaseMappingIter {};

inline ToLowercase to_lowercase(u32 c) { return {CaseMappingIter::of(core::unicode::unicode_data::conversions::to_lower(c))}; }
inline ToUppercase to_uppercase(u32 c) { return {CaseMappingIter::of(core::unicode::unicode_data::conversions::to_upper(c))}; }
inline ToTitlecase to_titlecase(u32 c) { return {CaseMappingIter::of(core::unicode::unicode_data::conversions::to_title(c))}; }

// A char that does not fit the narrower type asked for.
struct TryFromCharError {};

}  // namespace core::char_

KELM_FMT_FORM(core::fmt::Display, ::core::char_::EscapeDebug);
KELM_FMT_FORM(core::fmt::Display, ::core::char_::EscapeUnicode);
KELM_FMT_FORM(core::fmt::Display, ::core::char_::EscapeDefault);
KELM_FMT_FORM(core::fmt::Display, ::core::char_::TryFromCharError);
