/*
 * Gets the kernel's thread id through a weak `gettid`, whose address is null when the C library
 * lacks it.
 */
#include <vesk/sys/thread/os_tid.hpp>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" pid_t gettid(void) __attribute__((weak));

namespace vesk::sys::thread::os_tid {

i64 current_os_tid() {
    if (gettid != nullptr) return gettid();
    return ::syscall(SYS_gettid);
}

}  // namespace vesk::sys::thread::os_tid
