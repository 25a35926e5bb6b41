// `core::io::borrowed_buf::BorrowedBuf`: a caller's read buffer that may be
// partly uninitialised. Its unfilled part [filled, capacity) is the read
// cursor: a read of n bytes writes them at `buf + filled` and raises
// `filled` by n. Invariant: filled <= capacity.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::io::borrowed_buf {

struct BorrowedBuf {
    u8* buf;
    usize capacity;
    u64 filled;
    bool init;  // the whole buffer is known to be initialised

    static BorrowedBuf uninit(u8* p, usize cap) { return {p, cap, 0, false}; }
    static BorrowedBuf initialized(u8* p, usize cap) { return {p, cap, 0, true}; }

    u8* unfilled_ptr() const { return buf + filled; }
    usize unfilled_len() const { return capacity - filled; }
    // Zero-fills the unfilled part once so that it may be handed out as
    // an ordinary byte buffer.
    void ensure_init() {
        if (!init) {
            __builtin_memset(buf + filled, 0, capacity - filled);
            init = true;
        }
    }
    // Records that n more bytes were written at unfilled_ptr().
    void advance(usize n) { filled += n; }
};
static_assert(sizeof(BorrowedBuf) == 32);

}  // namespace core::io::borrowed_buf

// BorrowedBuf { init: _, filled: _, capacity: _ }.
KELM_FMT_FORM(core::fmt::Debug, ::core::io::borrowed_buf::BorrowedBuf);
