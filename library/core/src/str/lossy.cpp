/*
 * Cuts bytes that may not be UTF-8 into valid runs, each paired with the invalid sequence that
 * ended it, and prints them as quoted, escaped text. The quoted form drains its own Utf8Chunks,
 * writing the valid part and then the invalid bytes of each chunk. Formatting a Utf8Chunks reuses
 * that form over its remaining bytes, so the iterator itself does not advance. A true result from
 * a write ends the formatting at once.
 */
#include <core/str/lossy.hpp>

#include <core/char.hpp>
#include <core/fmt/builders.hpp>
#include <core/fmt.hpp>
#include <core/str/iter.hpp>
#include <core/str/validations.hpp>

namespace core::str::lossy {

using validations::is_continuation;
using validations::second_byte_ok;
using validations::UTF8_SEQUENCE_WIDTH;

core::option::Option<Utf8Chunk> Utf8Chunks::next() {
    if (len == 0) return core::option::None;
    const u8* s = source;
    // A byte past the end reads as 0x00: never a continuation byte and never
    // an accepted second byte, so a cut-off sequence ends the walk.
    auto at = [&](usize k) -> u8 { return k < len ? s[k] : 0; };
    usize i = 0;
    usize valid_up_to = 0;
    while (i < len) {
        u8 b = s[i];
        i++;
        if (b >= 0x80) {
            usize w = UTF8_SEQUENCE_WIDTH[b];
            // i has already passed b, so a byte that cannot lead becomes an invalid part of length
            // 1.
            if (w == 0) break;
            if (!second_byte_ok(b, at(i))) break;
            i++;
            bool complete = true;
            for (usize k = 2; k < w && complete; k++) {
                complete = is_continuation(at(i));
                if (complete) i++;
            }
            // The byte that failed is not consumed, since it may start a character itself. For E2
            // 82 41 the walk stops at i = 2: E2 82 is invalid and the next chunk begins at 41.
            if (!complete) break;
        }
        valid_up_to = i;
    }
    // [0, valid_up_to) is valid; [valid_up_to, i) is the invalid part (empty
    // when the walk reached the end).
    Utf8Chunk c{Str(s, valid_up_to), core::Slice<u8>{s + valid_up_to, i - valid_up_to}};
    source = s + i;
    len -= i;
    return c;
}

}  // namespace core::str::lossy

bool core::fmt::Debug<::core::str::lossy::Debug>::fmt(const void* value, Formatter& f) {
    core::Slice<u8> bytes = static_cast<const ::core::str::lossy::Debug*>(value)->bytes;
    if (f.write_char('"')) return true;
    auto chunks = ::core::str::lossy::Utf8Chunks::of(bytes);
    for (auto c = chunks.next(); c.is_some(); c = chunks.next()) {
        core::Str valid = c->valid;
        core::str::iter::Chars it = core::str::iter::Chars::of(valid);
        const u8* run = valid.ptr;
        while (it.start != it.end) {
            const u8* at = it.start;
            u32 ch;
            it.next(&ch);
            if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') continue;
            auto esc = core::char_::escape_debug_ext(ch, {true, false, true});
            if (esc.inner.is_char()) continue;  // stays in the pending run
            // Text that needs no escape goes out in one write before the escape: for a, newline, b
            // this writes a, then the escape, and run restarts at b.
            if (f.write_str(core::Str(run, static_cast<usize>(at - run)))) return true;
            core::Str e = esc.inner.inner.as_str();
            for (usize k = 0; k < e.len; k++)  // escapes are ASCII
                if (f.write_char(e.ptr[k])) return true;
            run = it.start;
        }
        // The rest of the run must go out before the invalid bytes that follow it.
        if (f.write_str(core::Str(run, static_cast<usize>(it.end - run)))) return true;
        for (usize k = 0; k < c->invalid.len; k++) {
            u8 b = c->invalid.ptr[k];
            const u8 hex[4] = {'\\', 'x', static_cast<u8>("0123456789ABCDEF"[b >> 4]),
                               static_cast<u8>("0123456789ABCDEF"[b & 15])};
            if (f.write_str(core::Str(hex, 4))) return true;
        }
    }
    return f.write_char('"');
}

bool core::fmt::Debug<::core::str::lossy::Utf8Chunks>::fmt(const void* value, Formatter& f) {
    auto* it = static_cast<const ::core::str::lossy::Utf8Chunks*>(value);
    ::core::str::lossy::Debug source{{it->source, it->len}};
    return f.debug_struct("Utf8Chunks").field("source", source).finish();
}
