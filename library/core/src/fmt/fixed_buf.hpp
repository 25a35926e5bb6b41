// `core::fmt::fixed_buf::FixedBuf`: a text sink over a caller's byte buffer,
// for output that must not allocate (reports, fatal lines, one escape).
// Running out of room is a failure that stops the request; what fitted
// stays in the buffer.
#pragma once

#include <core/primitive.hpp>

namespace core::fmt::fixed_buf {

struct FixedBuf {
    u8* buf;
    usize cap;
    usize len = 0;

    template <usize N>
    explicit FixedBuf(u8 (&b)[N]) : buf(b), cap(N) {}

    bool write_str(Str s) {
        if (s.len > cap - len) return true;
        __builtin_memcpy(buf + len, s.ptr, s.len);
        len += s.len;
        return false;
    }
    Str as_str() const { return Str(buf, len); }
};

}  // namespace core::fmt::fixed_buf
