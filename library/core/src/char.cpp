/*
 * Turns one code point into escape text held in a small inline buffer, and writes such buffers to
 * a Formatter. The escape functions choose the form and leave the bytes to core::escape. Each
 * Display form writes what the iterator still holds, so characters already taken by next or
 * next_back are not shown.
 */
#include <core/char.hpp>

#include <core/fmt.hpp>
#include <core/unicode/printable.hpp>
#include <core/unicode/unicode_data/grapheme_extend.hpp>

namespace core::char_ {

EscapeDebug escape_debug_ext(u32 c, EscapeFlags flags) {
    using core::escape::backslash;
    switch (c) {
        case 0: return {{backslash('0')}};
        case '\t': return {{backslash('t')}};
        case '\n': return {{backslash('n')}};
        case '\r': return {{backslash('r')}};
        case '\\': return {{backslash('\\')}};
        // A quote whose flag is off leaves the switch and goes through the printable test below
        // like other characters.
        case '"':
            if (flags.double_quote) return {{backslash('"')}};
            break;
        case '\'':
            if (flags.single_quote) return {{backslash('\'')}};
            break;
        default:
            break;
    }
    // This runs before the printable test, so an extender is escaped even where is_printable would
    // accept it. The comparison spares lower code points the lookup.
    if (c >= 0x300 && flags.grapheme_extenders && core::unicode::unicode_data::grapheme_extend::lookup_slow(c))
        return {{core::escape::escape_unicode(c)}};
    if (core::unicode::printable::is_printable(c)) return {core::escape::MaybeEscaped::printable(c)};
    return {{core::escape::escape_unicode(c)}};
}

EscapeUnicode escape_unicode(u32 c) { return {{core::escape::escape_unicode(c)}}; }

EscapeDefault escape_default(u32 c) {
    if (c >= 0x80 || c == 0 || c == 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
        return {{core::escape::escape_unicode(c)}};
    core::escape::EscapeIterInner<4> a = core::escape::escape_ascii(static_cast<u8>(c));
    EscapeDefault e{};
    __builtin_memcpy(e.inner.data, a.data, 4);
    e.inner.end = a.end;
    return e;
}

}  // namespace core::char_

bool core::fmt::Display<::core::char_::EscapeDebug>::fmt(const void* value, Formatter& f) {
    auto* e = static_cast<const ::core::char_::EscapeDebug*>(value);
    // After next, start and end are both 129, so the length is 0 and nothing is written; false
    // means success.
    if (e->inner.is_char()) return e->inner.len() ? f.write_char(e->inner.ch()) : false;
    return f.write_str(e->inner.inner.as_str());
}
bool core::fmt::Display<::core::char_::EscapeUnicode>::fmt(const void* value, Formatter& f) {
    return f.write_str(static_cast<const ::core::char_::EscapeUnicode*>(value)->inner.as_str());
}
bool core::fmt::Display<::core::char_::EscapeDefault>::fmt(const void* value, Formatter& f) {
    return f.write_str(static_cast<const ::core::char_::EscapeDefault*>(value)->inner.as_str());
}
bool core::fmt::Display<::core::char_::TryFromCharError>::fmt(const void*, Formatter& f) {
    return f.pad("unicode code point out of range");
}
