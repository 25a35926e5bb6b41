// Parking the calling thread on its own record.
#pragma once

#include <core/primitive.hpp>
#include <core/time.hpp>

namespace vesk::thread::functions {

// Blocks until the calling thread's record receives a token (or
// spuriously); a token already there is consumed at once.
void park();
// As park, but for at most the duration.
void park_timeout(::core::time::Duration d);
// park_timeout of ms / 1000 seconds and (ms % 1000) * 1,000,000 ns.
void park_timeout_ms(u32 ms);

// Its drop is the abort of a park function that unwinds: "fatal runtime
// error: an irrecoverable error occurred while synchronizing threads".
struct PanicGuard {
    [[noreturn]] static void drop();
};

}  // namespace vesk::thread::functions
