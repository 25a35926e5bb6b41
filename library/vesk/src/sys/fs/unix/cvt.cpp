/*
 * Writes a descriptor's /proc link path by hand, producing the digits last first and then
 * reversing them.
 */
#include <vesk/sys/fs/unix/cvt.hpp>

namespace vesk::sys::fs::unix::cvt {

void proc_fd_path(i32 fd, char (&out)[32]) {
    static const char prefix[] = "/proc/self/fd/";
    usize n = 0;
    for (; prefix[n] != 0; n++) out[n] = prefix[n];
    // Widened to i64 before the sign change, since negating the smallest i32 would overflow.
    u32 v = fd < 0 ? static_cast<u32>(-static_cast<i64>(fd)) : static_cast<u32>(fd);
    if (fd < 0) out[n++] = '-';
    char digits[12];
    usize d = 0;
    do {
        digits[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (d != 0) out[n++] = digits[--d];
    out[n] = 0;
}

}  // namespace vesk::sys::fs::unix::cvt
