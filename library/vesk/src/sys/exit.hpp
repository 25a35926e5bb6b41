// Exclusive exit: only one thread ever calls the C exit.
#pragma once

#include <atomic>

#include <core/primitive.hpp>

namespace vesk::sys::exit {

// Identity of the thread that claimed the right to exit: the address that
// __errno_location returns on it (unique per live thread). 0 = unclaimed;
// never released.
extern std::atomic<usize> EXIT_OWNER;

// Returns only to the first claimant. Another thread pauses forever; the
// owner calling again is the non-unwinding panic
// "vesk::process::exit called re-entrantly".
void unique_thread_exit();

// unique_thread_exit, then the C exit.
[[noreturn]] void exit(i32 code);

}  // namespace vesk::sys::exit
