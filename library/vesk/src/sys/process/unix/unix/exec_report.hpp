// The one message a forked child sends when it could not start the new
// program: the error number, big-endian, then the tag "NOEX". A successful
// exec closes the child's end of the channel instead, so the parent reads
// end of file.
#pragma once

#pragma push_macro("unix")
#undef unix

#include <core/primitive.hpp>

namespace vesk::sys::process::unix::unix::exec_report {

inline constexpr usize RECORD_LEN = 8;
inline constexpr u8 TAG[4] = {'N', 'O', 'E', 'X'};

// Fills `out` with the record for `errnum`.
inline void encode(u32 errnum, u8 (&out)[RECORD_LEN]) {
    out[0] = static_cast<u8>(errnum >> 24);
    out[1] = static_cast<u8>(errnum >> 16);
    out[2] = static_cast<u8>(errnum >> 8);
    out[3] = static_cast<u8>(errnum);
    for (usize i = 0; i < 4; i++) out[4 + i] = TAG[i];
}

inline bool has_tag(const u8 (&rec)[RECORD_LEN]) {
    return rec[4] == TAG[0] && rec[5] == TAG[1] && rec[6] == TAG[2] && rec[7] == TAG[3];
}

inline i32 error_number(const u8 (&rec)[RECORD_LEN]) {
    return static_cast<i32>((static_cast<u32>(rec[0]) << 24) | (static_cast<u32>(rec[1]) << 16) |
                            (static_cast<u32>(rec[2]) << 8) | static_cast<u32>(rec[3]));
}

}  // namespace vesk::sys::process::unix::unix::exec_report

#pragma pop_macro("unix")
