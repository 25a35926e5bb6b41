#include <core/str/lossy.hpp>

#include <core/fmt/builders.hpp>
#include <core/fmt.hpp>
#include <core/fmt/fixed_buf.hpp>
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
            if (w == 0) break;
            if (!second_byte_ok(b, at(i))) break;
            i++;
            bool complete = true;
            for (usize k = 2; k < w && complete; k++) {
                complete = is_continuation(at(i));
                if (complete) i++;
            }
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

namespace {

// The Debug form of one character: a small fixed buffer.
struct Buf {
    core::u8 b[16];
    core::usize n;
};

// The escape of c under the quoted-text rules (the double quote escaped,
// the single quote not) into *out; false when c stands for itself. The
// escape is the character's own Debug form without its single quotes: the
// two quotes are the only characters whose rules differ between the forms.
bool escape_of(core::u32 c, Buf* out) {
    out->n = 0;
    if (c == '\'') return false;
    if (c == '"') {
        out->b[0] = '\\';
        out->b[1] = '"';
        out->n = 2;
        return true;
    }
    core::u8 bytes[16];
    core::fmt::fixed_buf::FixedBuf buf(bytes);
    core::fmt::Formatter inner{&buf, &core::fmt::write_vtable<core::fmt::fixed_buf::FixedBuf>,
                               {core::fmt::DEFAULT_OPTIONS, 0, 0}};
    core::fmt::Char ch = static_cast<core::fmt::Char>(c);
    core::fmt::Debug<core::fmt::Char>::fmt(&ch, inner);
    core::u8 enc[4];
    core::usize m = core::fmt::encode_utf8_raw(c, enc);
    core::Str body(buf.buf + 1, buf.len - 2);
    if (body == core::Str(enc, m)) return false;
    __builtin_memcpy(out->b, body.ptr, body.len);
    out->n = body.len;
    return true;
}

}  // namespace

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
            Buf esc;
            if (!escape_of(ch, &esc)) continue;  // stays in the pending run
            if (f.write_str(core::Str(run, static_cast<usize>(at - run)))) return true;
            for (usize k = 0; k < esc.n; k++)  // escapes are ASCII
                if (f.write_char(esc.b[k])) return true;
            run = it.start;
        }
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
