// `core::str::iter`: the characters of a text (`Chars`, the remaining byte
// range [start, end)) and the escapes of a text, character by character.
#pragma once

#include <core/char.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/str/pattern.hpp>

namespace core::str::iter {

struct Chars {
    const u8* start;
    const u8* end;

    static Chars of(Str s) { return {s.ptr, s.ptr + s.len}; }
    Str as_str() const { return Str(start, static_cast<usize>(end - start)); }
    // Number of characters left (the iterator is consumed).
    usize count();
    // The next character of the (valid) text, or false at the end.
    bool next(u32* out) {
        if (start == end) return false;
        u8 b = *start++;
        if (b < 0x80) {
            *out = b;
            return true;
        }
        u32 c = b < 0xE0 ? (b & 0x1F) : b < 0xF0 ? (b & 0x0F) : (b & 0x07);
        while (start != end && static_cast<i8>(*start) < -64) c = (c << 6) | (*start++ & 0x3F);
        *out = c;
        return true;
    }
    // The last character, or false at the start.
    bool next_back(u32* out) {
        if (start == end) return false;
        const u8* p = end - 1;
        while (p != start && static_cast<i8>(*p) < -64) p--;
        const u8* stop = end;
        end = p;
        Chars one{p, stop};
        return one.next(out);
    }
};
static_assert(sizeof(Chars) == 16);

// `<str>::encode_utf16`: the UTF-16 units of a text; `extra` is the pending
// low surrogate of a character above U+FFFF (0 when none).
struct EncodeUtf16 {
    Chars chars;
    u16 extra;

    static EncodeUtf16 of(Str s) { return {Chars::of(s), 0}; }
    core::option::Option<u16> next() {
        if (extra != 0) {
            u16 u = extra;
            extra = 0;
            return u;
        }
        u32 c;
        if (!chars.next(&c)) return core::option::None;
        if (c < 0x10000) return static_cast<u16>(c);
        c -= 0x10000;
        extra = static_cast<u16>(0xDC00 | (c & 0x3FF));
        return static_cast<u16>(0xD800 | (c >> 10));
    }
};

// The pieces of a text between the matches of a pattern, from either end.
template <class P>
struct SplitInternal;

// Split at a character. Without `keep_trailing_empty` an empty last piece
// (after a final separator, or of an empty text) is not returned.
template <>
struct SplitInternal<char32_t> {
    usize start;
    usize end;
    core::str::pattern::CharSearcher searcher;
    bool keep_trailing_empty;
    bool finished;

    static SplitInternal of(Str haystack, char32_t sep, bool keep_trailing_empty) {
        return {0, haystack.len, core::str::pattern::CharSearcher::new_(haystack, sep), keep_trailing_empty, false};
    }
    core::option::Option<Str> next();
    core::option::Option<Str> next_back();
};

// The escapes of the characters of a text, from either end: the partly
// produced escape of the front character, the characters not yet escaped,
// and the partly produced escape of the back character. Each end drains the
// other's escape once the characters between them are used up.
template <class Escape, class Make>
struct EscapeChars {
    Escape front;
    Chars chars;
    Escape back;

    bool next(u32* out) {
        for (;;) {
            if (front.next(out)) return true;
            u32 c;
            if (!chars.next(&c)) return back.next(out);
            front = Make::make(c);
        }
    }
    bool next_back(u32* out) {
        for (;;) {
            if (back.next_back(out)) return true;
            u32 c;
            if (!chars.next_back(&c)) return front.next_back(out);
            back = Make::make(c);
        }
    }
};

namespace escapes {
struct DebugRest {
    static core::char_::EscapeDebug make(u32 c) { return core::char_::escape_debug_ext(c, {false, true, true}); }
};
struct Default {
    static core::char_::EscapeDefault make(u32 c) { return core::char_::escape_default(c); }
};
struct Unicode {
    static core::char_::EscapeUnicode make(u32 c) { return core::char_::escape_unicode(c); }
};
}  // namespace escapes

// The first character is escaped with every flag, the rest without the
// grapheme-extender escape: a combining mark is escaped only at the start.
struct EscapeDebug : EscapeChars<core::char_::EscapeDebug, escapes::DebugRest> {};
struct EscapeDefault : EscapeChars<core::char_::EscapeDefault, escapes::Default> {};
struct EscapeUnicode : EscapeChars<core::char_::EscapeUnicode, escapes::Unicode> {};

}  // namespace core::str::iter

// "Chars(" then the remaining characters as a Debug list, then ")".
template <>
struct core::fmt::Debug<::core::str::iter::Chars> {
    static bool fmt(const void* value, Formatter& f);
};

KELM_FMT_FORM(core::fmt::Debug, ::core::str::iter::EncodeUtf16);

// Every character the iterator would still yield, through write_char each;
// the iterator is not consumed.
KELM_FMT_FORM(core::fmt::Display, ::core::str::iter::EscapeDebug);
KELM_FMT_FORM(core::fmt::Display, ::core::str::iter::EscapeDefault);
KELM_FMT_FORM(core::fmt::Display, ::core::str::iter::EscapeUnicode);
