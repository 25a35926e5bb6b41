/*
 * Reads WTF-8, which is UTF-8 that may also contain lone surrogates as three-byte sequences, and
 * formats it. The surrogate search cuts a string into valid UTF-8 runs; Display puts a replacement
 * character between them and Debug an escape. The code point iterator decodes sequences and feeds
 * the wide encoder, which yields UTF-16 units and holds back the second half of a pair until the
 * next call.
 */
#include <core/wtf8.hpp>

#include <core/fmt.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/char.hpp>
#include <core/str/iter.hpp>

namespace core::wtf8 {

// `from` must lie on a character boundary, because the lead byte alone decides how far to step.
core::option::Option<usize> Wtf8::next_surrogate(usize from, u16* unit) const {
    usize i = from;
    while (i < len) {
        u8 b = ptr[i];
        if (b < 0x80) {
            i += 1;
        } else if (b < 0xE0) {
            i += 2;
        } else if (b == 0xED) {
            // The two bytes after the lead are read below, so a shorter remainder ends the search.
            if (len - i < 3) return core::option::None;
            u8 b2 = ptr[i + 1];
            // After 0xED, a second byte of 0xA0 or more encodes D800 to DFFF; lower ones are
            // ordinary characters. ED A0 BD gives 0xD000 | 0x800 | 0x3D = 0xD83D.
            if (b2 >= 0xA0) {
                *unit = static_cast<u16>(0xD000 | (b2 & 0x3F) << 6 | (ptr[i + 2] & 0x3F));
                return i;
            }
            i += 3;
        } else if (b < 0xF0) {
            i += 3;
        } else {
            i += 4;
        }
    }
    return core::option::None;
}

bool Wtf8CodePoints::next(u32* cp) {
    if (ptr == end) return false;
    u8 b = *ptr++;
    if (b < 0x80) {
        *cp = b;
        return true;
    }
    // A sequence cut off by the end (only possible for ill-formed input)
    // reads its missing bytes as zero bits and never reads past the end.
    auto cont = [&]() -> u32 { return ptr < end ? (*ptr++ & 0x3Fu) : 0u; };
    if (b < 0xE0) {
        u32 c1 = cont();
        *cp = (b & 0x1Fu) << 6 | c1;
    } else if (b < 0xF0) {
        // Separate declarators are initialised left to right, so the bytes are consumed in order;
        // calls inside one expression would have no fixed order.
        u32 c1 = cont(), c2 = cont();
        *cp = (b & 0x0Fu) << 12 | c1 << 6 | c2;
    } else {
        u32 c1 = cont(), c2 = cont(), c3 = cont();
        *cp = (b & 0x07u) << 18 | c1 << 12 | c2 << 6 | c3;
    }
    return true;
}

bool EncodeWide::next(u16* unit) {
    // Zero can stand for "nothing pending" because a held-back unit is at least 0xDC00.
    if (extra != 0) {
        *unit = extra;
        extra = 0;
        return true;
    }
    u32 cp;
    if (!code_points.next(&cp)) return false;
    if (cp < 0x10000) {
        *unit = static_cast<u16>(cp);
    } else {
        // U+1F600 becomes 0xF600 here; its upper bits 0x3D give 0xD83D, and its low ten bits 0x200
        // give 0xDE00 for the next call.
        cp -= 0x10000;
        *unit = static_cast<u16>(0xD800 + (cp >> 10));
        extra = static_cast<u16>(0xDC00 + (cp & 0x3FF));
    }
    return true;
}

}  // namespace core::wtf8

namespace {

using core::wtf8::Wtf8;

// A run between surrogates (valid UTF-8), each character escaped as text
// Debug escapes it (grapheme extenders and the quotation mark, not the
// apostrophe), every output character through write_char.
bool escape_run(core::Str run, core::fmt::Formatter& f) {
    core::str::iter::Chars it = core::str::iter::Chars::of(run);
    for (core::u32 c; it.next(&c);) {
        core::char_::EscapeDebug esc = core::char_::escape_debug_ext(c, {true, false, true});
        for (core::u32 out; esc.next(&out);)
            if (f.write_char(out)) return true;
    }
    return false;
}

}  // namespace

bool core::fmt::Display<Wtf8>::fmt(const void* value, Formatter& f) {
    const Wtf8& s = *static_cast<const Wtf8*>(value);
    u16 unit;
    core::option::Option<usize> at = s.next_surrogate(0, &unit);
    // Only text without surrogates goes through `pad`; otherwise the pieces are written directly,
    // with no padding of the whole.
    if (at.is_none()) return f.pad(Str(s.ptr, s.len));
    usize pos = 0;
    while (at.is_some()) {
        if (f.write_str(Str(s.ptr + pos, *at - pos)) || f.write_char(0xFFFD)) return true;
        // A surrogate takes three bytes. Two in a row just leave an empty run between them.
        pos = *at + 3;
        at = s.next_surrogate(pos, &unit);
    }
    return f.write_str(Str(s.ptr + pos, s.len - pos));
}

bool core::fmt::Debug<Wtf8>::fmt(const void* value, Formatter& f) {
    const Wtf8& s = *static_cast<const Wtf8*>(value);
    if (f.write_char('"')) return true;
    usize pos = 0;
    u16 unit;
    for (core::option::Option<usize> at = s.next_surrogate(0, &unit); at.is_some();
         at = s.next_surrogate(pos, &unit)) {
        if (escape_run(Str(s.ptr + pos, *at - pos), f)) return true;
        if (f.write_fmt(format_args<"\\u{{{:x}}}">(unit))) return true;
        pos = *at + 3;
    }
    // The tail after the last surrogate, or the whole string if there was none.
    if (escape_run(Str(s.ptr + pos, s.len - pos), f)) return true;
    return f.write_char('"');
}

bool core::fmt::Debug<::core::wtf8::Wtf8CodePoints>::fmt(const void* value, Formatter& f) {
    // Shows only what the iterator has not yet consumed.
    Wtf8 rest = static_cast<const ::core::wtf8::Wtf8CodePoints*>(value)->as_wtf8();
    return f.debug_tuple_field1_finish(Str("Wtf8CodePoints"), ::core::panicking::debug_object(rest));
}

bool core::fmt::Debug<::core::wtf8::EncodeWide::CodeUnit>::fmt(const void* value, Formatter& f) {
    u16 unit = static_cast<const ::core::wtf8::EncodeWide::CodeUnit*>(value)->unit;
    // A surrogate is not a character, so it is shown as a number, such as 0xD83D; other units are
    // shown as characters.
    if (unit >= 0xD800 && unit <= 0xDFFF) return f.write_fmt(format_args<"0x{:04X}">(unit));
    Char c = unit;
    return Debug<Char>::fmt(&c, f);
}

// Iterates over a copy, so formatting leaves the caller's position alone; a pending second unit is
// copied too and listed first.
bool core::fmt::Debug<::core::wtf8::EncodeWide>::fmt(const void* value, Formatter& f) {
    ::core::wtf8::EncodeWide it = *static_cast<const ::core::wtf8::EncodeWide*>(value);
    if (f.write_str(Str("EncodeWide("))) return true;
    builders::DebugList list = f.debug_list();
    for (u16 unit; it.next(&unit);) {
        ::core::wtf8::EncodeWide::CodeUnit cu{unit};
        list.entry(cu);
    }
    if (list.finish()) return true;
    return f.write_str(Str(")"));
}
