// `core::net::display_buffer::DisplayBuffer<N>`: a fixed text buffer that a
// padded address is written into before it is handed to Formatter::pad.
// Each write goes in whole or not at all, so the text stays valid UTF-8.
#pragma once

#include <core/fmt.hpp>
#include <core/primitive.hpp>

namespace core::net::display_buffer {

template <usize N>
struct DisplayBuffer {
    usize len = 0;
    u8 buf[N];

    // true (`core::fmt::Error`) when the text does not fit; nothing is written then.
    bool write_str(Str s) {
        if (s.len > N - len) return true;
        __builtin_memcpy(buf + len, s.ptr, s.len);
        len += s.len;
        return false;
    }
    bool write_char(u32 c) {
        u8 enc[4];
        usize n = ::core::fmt::encode_utf8_raw(c, enc);
        return write_str(Str(enc, n));
    }
    bool write_fmt(::core::fmt::Arguments a) {
        return ::core::fmt::write(this, &::core::fmt::write_vtable<DisplayBuffer>, a);
    }
    Str as_str() const { return Str(buf, len); }
};

// The four capacities of the address forms, compiled once in the library.
extern template struct DisplayBuffer<15>;
extern template struct DisplayBuffer<21>;
extern template struct DisplayBuffer<39>;
extern template struct DisplayBuffer<58>;

}  // namespace core::net::display_buffer
