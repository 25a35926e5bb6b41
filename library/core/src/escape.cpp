/*
 * Builds escape texts in fixed buffers, setting start and end around the live bytes; single bytes
 * go through a table computed at compile time, code points through digit arithmetic.
 */
#include <core/escape.hpp>

namespace core::escape {

namespace {

// Below 0x80: the byte itself; 0x80 | L: backslash then L; 0x80 alone:
// backslash, 'x' and two hex digits.
constexpr auto make_ascii_table() {
    struct T {
        u8 v[256];
    } t{};
    for (unsigned b = 0; b < 256; b++) t.v[b] = (b >= 0x20 && b < 0x7F) ? static_cast<u8>(b) : 0x80;
    t.v['\t'] = 0x80 | 't';
    t.v['\n'] = 0x80 | 'n';
    t.v['\r'] = 0x80 | 'r';
    t.v['"'] = 0x80 | '"';
    t.v['\''] = 0x80 | '\'';
    t.v['\\'] = 0x80 | '\\';
    return t;
}
constexpr auto ASCII_ESCAPE_TABLE = make_ascii_table();

}  // namespace

EscapeIterInner<10> backslash(u8 c) {
    EscapeIterInner<10> e{};
    e.data[0] = '\\';
    e.data[1] = c;
    e.end = 2;
    return e;
}

EscapeIterInner<10> escape_unicode(u32 c) {
    EscapeIterInner<10> e{};
    unsigned k = static_cast<unsigned>(__builtin_clz(c | 1)) / 4;
    for (unsigned i = 0; i < 6; i++) e.data[3 + i] = static_cast<u8>(HEX_DIGITS[(c >> (20 - 4 * i)) & 15]);
    e.data[9] = '}';
    // The prefix goes in after the six digits because it overwrites their leading zeros.
    e.data[k - 2] = '\\';
    e.data[k - 1] = 'u';
    e.data[k] = '{';
    e.start = static_cast<u8>(k - 2);
    e.end = 10;
    return e;
}

EscapeIterInner<4> escape_ascii(u8 b) {
    EscapeIterInner<4> e{};
    u8 t = ASCII_ESCAPE_TABLE.v[b];
    if (t < 0x80) {
        e.data[0] = t;
        e.end = 1;
    } else if (t != 0x80) {
        e.data[0] = '\\';
        // Clearing the top bit recovers the letter: 0xEE becomes 'n'.
        e.data[1] = t & 0x7F;
        e.end = 2;
    } else {
        e.data[0] = '\\';
        e.data[1] = 'x';
        e.data[2] = static_cast<u8>(HEX_DIGITS[b >> 4]);
        e.data[3] = static_cast<u8>(HEX_DIGITS[b & 15]);
        e.end = 4;
    }
    return e;
}

}  // namespace core::escape
