/*
 * Copies bytes into a cursor's fixed slice, and sends formatted text through the same copy, where
 * a short count becomes an error.
 */
#include <vesk/io/cursor.hpp>

namespace vesk::io::cursor {

usize write_slice(Cursor& c, Slice<u8> buf) {
    // A position past the end is clamped: with len 8 and pos 10, at is 8 and n is 0.
    usize at = c.pos < c.len ? static_cast<usize>(c.pos) : c.len;
    usize n = c.len - at < buf.len ? c.len - at : buf.len;
    if (n != 0) __builtin_memcpy(c.ptr + at, buf.ptr, n);
    c.pos += n;
    return n;
}

Result<Unit> write_fmt(Cursor& c, ::core::fmt::Arguments args) {
    // write_all over the cursor: a short copy is WriteZero.
    return default_write_fmt::write_fmt(
        &c,
        [](void* s, Slice<u8> b) -> Result<Unit> {
            if (write_slice(*static_cast<Cursor*>(s), b) == b.len) return Unit{};
            return ::core::result::Err(Error::from_static(&error::WRITE_ALL_EOF));
        },
        args);
}

}  // namespace vesk::io::cursor
