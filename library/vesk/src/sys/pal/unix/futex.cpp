/*
 * Both wakes pass the word's address to the kernel and differ in the count, 1 or INT_MAX.
 */
#include <vesk/sys/pal/unix/futex.hpp>

#include <limits.h>

namespace vesk::sys::pal::unix::futex {

bool futex_wake(const Futex* word) {
    return ::syscall(SYS_futex, word, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1) > 0;
}

void futex_wake_all(const Futex* word) { ::syscall(SYS_futex, word, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX); }

}  // namespace vesk::sys::pal::unix::futex
