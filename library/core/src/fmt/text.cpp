// Display forms of text, characters and booleans (all pad through
// Formatter::pad), the unit Debug form, and the quoted, escaped Debug forms
// of text and characters.
#include <core/char.hpp>
#include <core/fmt/builders.hpp>
#include <core/fmt.hpp>
#include <core/fmt/traits.hpp>

namespace core::fmt {

namespace {

using core::char_::escape_debug_ext;

// Decodes the (valid) UTF-8 character at p; stores its length.
u32 decode_at(const u8* p, usize& len) {
    // The lead byte alone fixes the length, and each following byte adds its low 6 bits: E2 82 AC
    // gives (2 << 12) | (2 << 6) | 0x2C = 0x20AC. p must stand at the first byte of a complete
    // character, as the later bytes are read without a length check.
    u8 b = p[0];
    if (b < 0x80) {
        len = 1;
        return b;
    }
    if (b < 0xE0) {
        len = 2;
        return (static_cast<u32>(b & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if (b < 0xF0) {
        len = 3;
        return (static_cast<u32>(b & 0x0F) << 12) | (static_cast<u32>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    len = 4;
    return (static_cast<u32>(b & 0x07) << 18) | (static_cast<u32>(p[1] & 0x3F) << 12) |
           (static_cast<u32>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
}

}  // namespace

// Quoted text; unescaped runs go out with one write_str each.
bool Debug<Str>::fmt(const void* v, Formatter& f) {
    Str s = *static_cast<const Str*>(v);
    if (f.write_char('"')) return true;
    // Bytes from run up to i are scanned but not yet written. For a"b the quote is found at i = 1:
    // the run a goes out, then the escape, and run moves to 2, so the write after the loop sends
    // b.
    usize run = 0, i = 0;
    while (i < s.len) {
        u8 b = s.ptr[i];
        // Printable ASCII other than the double quote and backslash skips the decoding; a byte of
        // 0x80 or more falls through to be decoded as a whole character.
        if (b >= 0x20 && b <= 0x7E && b != '"' && b != '\\') {
            i++;
            continue;
        }
        usize len;
        u32 c = decode_at(s.ptr + i, len);
        auto e = escape_debug_ext(c, {true, false, true});
        if (!e.inner.is_char()) {
            if (f.write_str(Str(s.ptr + run, i - run)) || f.write_str(e.inner.inner.as_str())) return true;
            run = i + len;
        }
        // Steps over the whole character, escaped or not, so that i never lands on a continuation
        // byte, which decode_at would misread.
        i += len;
    }
    if (f.write_str(Str(s.ptr + run, s.len - run))) return true;
    return f.write_char('"');
}

bool Debug<Char>::fmt(const void* v, Formatter& f) {
    u32 c = static_cast<u32>(*static_cast<const Char*>(v));
    if (f.write_char('\'')) return true;
    auto e = escape_debug_ext(c, {true, true, false});
    // An is_char result stands for the character unchanged, so c itself is written.
    if (e.inner.is_char() ? f.write_char(c) : f.write_str(e.inner.inner.as_str())) return true;
    return f.write_char('\'');
}

bool Debug<Slice<u8>>::fmt(const void* v, Formatter& f) {
    return f.debug_list().entries(*static_cast<const Slice<u8>*>(v)).finish();
}

bool Display<Str>::fmt(const void* v, Formatter& f) {
    const Str& s = *static_cast<const Str*>(v);
    // pad's own first test, without the call.
    if ((f.options.option_bits & (OPT_HAS_WIDTH | OPT_HAS_PRECISION)) == 0) return f.write_str(s);
    return f.pad(s);
}

// Reference forms: one more pointer to follow.
bool Debug<const Str*>::fmt(const void* v, Formatter& f) { return Debug<Str>::fmt(*static_cast<const Str* const*>(v), f); }
bool Debug<const Unit*>::fmt(const void* v, Formatter& f) { return Debug<Unit>::fmt(*static_cast<const Unit* const*>(v), f); }
bool Debug<const Slice<u8>*>::fmt(const void* v, Formatter& f) {
    return Debug<Slice<u8>>::fmt(*static_cast<const Slice<u8>* const*>(v), f);
}
bool Debug<const u8 (*)[4]>::fmt(const void* v, Formatter& f) {
    // Two dereferences reach the array, which decays to its first byte; the slice form expects the
    // address of a slice, hence the local.
    Slice<u8> s{**static_cast<const u8 (*const*)[4]>(v), 4};
    return Debug<Slice<u8>>::fmt(&s, f);
}
bool Debug<SliceMut<u8>>::fmt(const void* v, Formatter& f) {
    const SliceMut<u8>* m = static_cast<const SliceMut<u8>*>(v);
    Slice<u8> s{m->ptr, m->len};
    return Debug<Slice<u8>>::fmt(&s, f);
}
template <>
bool Debug<u8[8]>::fmt(const void* v, Formatter& f) {
    Slice<u8> s{static_cast<const u8*>(v), 8};
    return Debug<Slice<u8>>::fmt(&s, f);
}

bool Display<Char>::fmt(const void* v, Formatter& f) {
    u32 c = static_cast<u32>(*static_cast<const Char*>(v));
    if (!(f.options.option_bits & (OPT_HAS_WIDTH | OPT_HAS_PRECISION))) return f.write_char(c);
    // pad takes text, so the character is encoded first; four bytes hold the longest UTF-8 form.
    u8 buf[4];
    usize n = encode_utf8_raw(c, buf);
    return f.pad(Str(buf, n));
}

namespace {
// Going through pad makes width and precision apply to the word: a precision of 2 leaves "tr" or
// "fa".
bool pad_bool(bool b, Formatter& f) { return b ? f.pad(Str("true", 4)) : f.pad(Str("false", 5)); }
}  // namespace

bool Display<bool>::fmt(const void* v, Formatter& f) { return pad_bool(*static_cast<const bool*>(v), f); }
bool Debug<bool>::fmt(const void* v, Formatter& f) { return pad_bool(*static_cast<const bool*>(v), f); }
bool Debug<Unit>::fmt(const void*, Formatter& f) { return f.pad(Str("()", 2)); }

}  // namespace core::fmt
