// Lengths and buffer writes of formatted-number parts.
#include <core/num/imp/fmt.hpp>

namespace core::num::imp::fmt {

// Gives the exact byte count that write() will produce, which is why write() can check the space
// once before touching the buffer.
usize Part::len() const {
    switch (kind) {
        case PartKind::ZeroRun:
            return zeros;
        case PartKind::DecimalU16:
            // Zero still takes one digit, so 0 gives 1, 305 gives 3 and 65535 gives 5.
            return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4 : 5;
        case PartKind::ByteRun:
            return bytes.len;
    }
    return 0;
}

::core::option::Option<usize> Part::write(SliceMut<u8> buf) const {
    usize n = len();
    if (buf.len < n) return ::core::option::None;
    switch (kind) {
        case PartKind::ZeroRun:
            __builtin_memset(buf.ptr, '0', n);
            break;
        case PartKind::DecimalU16: {
            u16 v = value;
            // Fills from the last digit back: 305 has n = 3 and stores '5', '0', '3' at indexes 2,
            // 1, 0. Counting by n rather than stopping at v == 0 makes the value 0 come out as
            // "0".
            for (usize i = n; i-- > 0;) {
                buf.ptr[i] = static_cast<u8>('0' + v % 10);
                v /= 10;
            }
            break;
        }
        case PartKind::ByteRun:
            if (n != 0) __builtin_memcpy(buf.ptr, bytes.ptr, n);
            break;
    }
    return n;
}

usize Formatted::len() const {
    usize total = sign.len;
    for (usize i = 0; i < parts.len; i++) {
        usize l = parts[i].len();
        // Once pinned at the maximum the total stays there, since adding a nonzero length
        // overflows again.
        total = __builtin_add_overflow(total, l, &total) ? ~usize{0} : total;
    }
    return total;
}

::core::option::Option<usize> Formatted::write(SliceMut<u8> buf) const {
    if (buf.len < sign.len) return ::core::option::None;
    if (sign.len != 0) __builtin_memcpy(buf.ptr, sign.ptr, sign.len);
    usize at = sign.len;
    for (usize i = 0; i < parts.len; i++) {
        // Each part gets only the space that is left, so at never passes buf.len. On none, the
        // sign and earlier parts stay in the buffer.
        auto w = parts[i].write(SliceMut<u8>{buf.ptr + at, buf.len - at});
        if (w.is_none()) return ::core::option::None;
        at += *w;
    }
    return at;
}

}  // namespace core::num::imp::fmt
