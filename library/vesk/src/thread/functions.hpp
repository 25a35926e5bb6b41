// What a thread does to itself: sleeping, yielding and parking on its own
// record.
#pragma once

#include <core/primitive.hpp>
#include <core/time.hpp>
#include <vesk/io/error.hpp>
#include <vesk/time.hpp>

namespace vesk::thread::functions {

// Sleeps at least `d` on the monotonic clock, also across signals (an
// interrupted sleep goes on with the time that remained). A zero duration
// makes no system call.
void sleep(::core::time::Duration d, const ::core::panic::location::Location* loc = KELM_HERE());
// sleep of ms / 1000 seconds and (ms % 1000) * 1,000,000 ns.
void sleep_ms(u32 ms);
// Sleeps until the monotonic clock reaches `deadline` (at once when it has).
void sleep_until(::vesk::time::Instant deadline, const ::core::panic::location::Location* loc = KELM_HERE());
// Offers the processor to another thread.
void yield_now();

// How many threads the program can usefully run: the CPUs of the calling
// thread's affinity mask (or the online CPUs), lowered to the control
// group's CPU quota. Read afresh on every call.
::vesk::io::error::Result<usize> available_parallelism();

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
