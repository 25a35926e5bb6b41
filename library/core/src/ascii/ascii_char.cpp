/*
 * Formats one ASCII character: Display pads it as a one-byte text, while Debug builds the quoted
 * form in a local buffer and writes it in one call.
 */
#include <core/ascii/ascii_char.hpp>

#include <core/escape.hpp>

bool core::fmt::Display<::core::ascii::ascii_char::AsciiChar>::fmt(const void* value, Formatter& f) {
    // One byte is a whole character only because the value stays below 0x80.
    return f.pad(Str(&static_cast<const ::core::ascii::ascii_char::AsciiChar*>(value)->value, 1));
}

bool core::fmt::Debug<::core::ascii::ascii_char::AsciiChar>::fmt(const void* value, Formatter& f) {
    u8 b = static_cast<const ::core::ascii::ascii_char::AsciiChar*>(value)->value;
    // Six bytes hold the longest form, a hex escape between apostrophes: 0x07 becomes '\x07'.
    u8 buf[6] = {'\''};
    usize n = 1;
    auto two = [&](u8 c) {
        buf[n++] = '\\';
        buf[n++] = c;
    };
    switch (b) {
        case 0: two('0'); break;
        case '\t': two('t'); break;
        case '\n': two('n'); break;
        case '\r': two('r'); break;
        case '\'': two('\''); break;
        case '\\': two('\\'); break;
        default:
            if (b < 0x20 || b == 0x7F) {
                two('x');
                buf[n++] = static_cast<u8>(core::escape::HEX_DIGITS[b >> 4]);
                buf[n++] = static_cast<u8>(core::escape::HEX_DIGITS[b & 15]);
            } else {
                buf[n++] = b;
            }
    }
    buf[n++] = '\'';
    return f.write_str(Str(buf, n));
}
