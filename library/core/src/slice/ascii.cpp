/*
 * Yields the escaped form of a byte slice from either end, and prints what is left of it. rest
 * holds the bytes not yet escaped; front and back each hold one escape that is partly read. Both
 * directions drain their own escape first, then take a byte from rest, then finish the other
 * side's escape, so no output byte is lost or repeated when calls alternate.
 */
#include <core/slice/ascii.hpp>

namespace core::slice::ascii {

core::option::Option<u8> EscapeAscii::next() {
    u8 b = 0;
    if (front.is_some() && front->next(&b)) return b;
    if (rest.len) {
        front = core::ascii::escape_default(rest.ptr[0]);
        rest = {rest.ptr + 1, rest.len - 1};
        // An escape has at least one byte, so b is set without checking the result.
        front->next(&b);
        return b;
    }
    if (back.is_some() && back->next(&b)) return b;
    return core::option::None;
}

// Bytes inside an escape also come last first: a newline gives n, then the backslash.
core::option::Option<u8> EscapeAscii::next_back() {
    u8 b = 0;
    if (back.is_some() && back->next_back(&b)) return b;
    if (rest.len) {
        back = core::ascii::escape_default(rest.ptr[rest.len - 1]);
        rest.len--;
        back->next_back(&b);
        return b;
    }
    if (front.is_some() && front->next_back(&b)) return b;
    return core::option::None;
}

}  // namespace core::slice::ascii

namespace {
bool pending(const core::option::Option<core::ascii::EscapeDefault>& e, core::fmt::Formatter& f) {
    if (e.is_none()) return false;
    core::Str s = e->inner.as_str();
    for (core::usize i = 0; i < s.len; i++)
        if (f.write_char(s.ptr[i])) return true;
    return false;
}
}  // namespace

bool core::fmt::Display<::core::slice::ascii::EscapeAscii>::fmt(const void* value, Formatter& f) {
    auto* it = static_cast<const ::core::slice::ascii::EscapeAscii*>(value);
    if (pending(it->front, f)) return true;
    // Local cursors walk rest, so printing consumes nothing.
    const u8* p = it->rest.ptr;
    const u8* end = p + it->rest.len;
    while (p != end) {
        const u8* run = p;
        while (p != end && *p >= 0x20 && *p < 0x7F && *p != '"' && *p != '\'' && *p != '\\') p++;
        // A run is empty when two escapes are adjacent or one comes first. A true result means the
        // write failed and ends the output.
        if (p != run && f.write_str(Str(run, static_cast<usize>(p - run)))) return true;
        if (p == end) break;
        if (f.write_str(core::escape::escape_ascii(*p).as_str())) return true;
        p++;
    }
    return pending(it->back, f);
}

bool core::fmt::Debug<::core::slice::ascii::EscapeAscii>::fmt(const void*, Formatter& f) {
    return f.write_str("EscapeAscii") || f.write_str(" { .. }");
}
