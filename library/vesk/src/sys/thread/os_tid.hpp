// The kernel's id of the calling thread (what panic and stack-overflow
// reports print).
#pragma once

#include <core/primitive.hpp>

namespace vesk::sys::thread::os_tid {

// gettid when the C library provides it, else the raw system call.
i64 current_os_tid();

}  // namespace vesk::sys::thread::os_tid
