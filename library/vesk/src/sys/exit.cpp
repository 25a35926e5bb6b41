#include <vesk/sys/exit.hpp>

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <core/panicking.hpp>

namespace vesk::sys::exit {

std::atomic<usize> EXIT_OWNER{0};

void unique_thread_exit() {
    usize me = reinterpret_cast<usize>(__errno_location());
    usize seen = 0;
    // Acquire on success pairs with nothing in particular today, but keeps
    // everything the owner does after the claim ordered after it.
    if (EXIT_OWNER.compare_exchange_strong(seen, me, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    if (seen == me) {
        ::core::panicking::panic_nounwind("vesk::process::exit called re-entrantly");
    }
    // Another thread is exiting; its C exit ends the process.
    for (;;) pause();
}

void exit(i32 code) {
    unique_thread_exit();
    ::exit(code);
}

}  // namespace vesk::sys::exit
