/*
 * Prints arbitrary bytes as text by splitting them into chunks, each a valid UTF-8 part followed
 * by an invalid part that may be empty. Debug escapes both parts between quotes, while Display
 * writes U+FFFD for each invalid part. With a width or precision, Display walks the chunks once to
 * count or cut and again to write. A true result from a write means failure and ends the output at
 * once.
 */
#include <core/bstr.hpp>

#include <core/ascii.hpp>
#include <core/char.hpp>
#include <core/fmt.hpp>
#include <core/fmt/builder.hpp>
#include <core/slice/ascii.hpp>
#include <core/str/count.hpp>
#include <core/str/iter.hpp>
#include <core/str/lossy.hpp>

namespace {

using core::usize;
using core::str::lossy::Utf8Chunks;

constexpr core::u8 REPLACEMENT_BYTES[3] = {0xEF, 0xBF, 0xBD};
constexpr core::Str REPLACEMENT(REPLACEMENT_BYTES, 3);

// Characters of a valid part: long parts by the word-wise count.
usize chars_of(core::Str s) {
    if (s.len >= 32) return core::str::count::do_count_chars(s);
    usize n = 0;
    // Continuation bytes look like 10xxxxxx, so counting the other bytes counts characters: C3 A9
    // adds one.
    for (usize i = 0; i < s.len; i++) n += (s.ptr[i] & 0xC0) != 0x80;
    return n;
}

// Every chunk's valid part as it is, each invalid part as one U+FFFD.
bool write_lossy(core::fmt::Formatter& f, core::Slice<core::u8> bytes) {
    auto chunks = Utf8Chunks::of(bytes);
    for (auto c = chunks.next(); c.is_some(); c = chunks.next()) {
        if (f.write_str(c->valid)) return true;
        if (c->invalid.len && f.write_str(REPLACEMENT)) return true;
    }
    return false;
}

bool fill(core::fmt::Formatter& f, usize n) {
    core::u32 ch = f.fill();
    for (usize i = 0; i < n; i++)
        if (f.write_char(ch)) return true;
    return false;
}

}  // namespace

bool core::fmt::Debug<::core::bstr::ByteStr>::fmt(const void* value, Formatter& f) {
    auto* b = static_cast<const ::core::bstr::ByteStr*>(value);
    if (f.write_char('"')) return true;
    auto chunks = Utf8Chunks::of({b->ptr, b->len});
    for (auto c = chunks.next(); c.is_some(); c = chunks.next()) {
        auto it = core::str::iter::Chars::of(c->valid);
        u32 ch;
        while (it.next(&ch)) {
            // NUL is handled apart because the byte escape would print it as \x00.
            if (ch == 0) {
                if (f.write_str("\\0")) return true;
            } else if (ch < 0x80) {
                auto e = core::ascii::escape_default(static_cast<u8>(ch));
                if (f.write_fmt(core::fmt::format_args<"{}">(e))) return true;
            } else {
                auto e = core::char_::escape_debug_ext(ch, core::char_::ESCAPE_ALL);
                if (f.write_fmt(core::fmt::format_args<"{}">(e))) return true;
            }
        }
        auto inv = core::slice::ascii::EscapeAscii::of(c->invalid);
        if (core::fmt::Display<core::slice::ascii::EscapeAscii>::fmt(&inv, f)) return true;
    }
    return f.write_char('"');
}

bool core::fmt::Display<::core::bstr::ByteStr>::fmt(const void* value, Formatter& f) {
    auto* b = static_cast<const ::core::bstr::ByteStr*>(value);
    core::Slice<u8> bytes{b->ptr, b->len};
    u32 bits = f.options.option_bits;
    // A width of 0 asks for no padding and counts as absent. A precision of 0 still matters, since
    // it cuts the text to nothing.
    bool has_width = (bits & OPT_HAS_WIDTH) && f.options.width != 0;
    bool has_precision = (bits & OPT_HAS_PRECISION) != 0;
    if (!has_width && !has_precision) return write_lossy(f, bytes);
    usize width = has_width ? f.options.width : 0;
    usize count = 0;
    core::Slice<u8> kept = bytes;
    if (!has_precision) {
        auto chunks = Utf8Chunks::of(bytes);
        // An invalid part adds one whatever its length, matching the single U+FFFD that
        // write_lossy prints for it.
        for (auto c = chunks.next(); c.is_some(); c = chunks.next()) count += chars_of(c->valid) + (c->invalid.len != 0);
    } else {
        usize precision = f.options.precision;
        usize cut = 0;
        auto chunks = Utf8Chunks::of(bytes);
        // With precision 2 and bytes 61 FF 62, the first chunk gives "a" (count 1, cut 1) and then
        // its invalid byte (count 2, cut 2). The loop ends there and 61 FF is kept.
        for (auto c = chunks.next(); c.is_some() && count < precision; c = chunks.next()) {
            Str v = c->valid;
            usize i = 0;
            while (i < v.len && count < precision) {
                // Takes the lead byte; the loop below then takes its continuation bytes, so the
                // cut never splits a character.
                i++;
                while (i < v.len && (v.ptr[i] & 0xC0) == 0x80) i++;
                count++;
            }
            // Chunks point into the original bytes, so the pointer difference is the offset of
            // this valid part.
            cut = static_cast<usize>(v.ptr - bytes.ptr) + i;
            // The invalid part is kept whole or not at all, and only if the valid part before it
            // was used up with room left.
            if (i == v.len && c->invalid.len && count < precision) {
                count++;
                cut += c->invalid.len;
            }
        }
        // The cut lies on a chunk boundary or after a whole character.
        kept.len = cut <= bytes.len ? cut : bytes.len;
    }
    // The comparison keeps the unsigned subtraction from wrapping when the text is wider than the
    // field.
    usize padding = width > count ? width - count : 0;
    PadAlign a = static_cast<PadAlign>((bits & OPT_ALIGN_MASK) >> OPT_ALIGN_SHIFT);
    // Centering puts the odd fill character after the text: a padding of 3 gives 1 before and 2
    // after. Alignments other than right and center put it all after.
    usize pre = a == PadAlign::Right ? padding : a == PadAlign::Center ? padding / 2 : 0;
    if (fill(f, pre) || write_lossy(f, kept)) return true;
    return fill(f, padding - pre);
}
