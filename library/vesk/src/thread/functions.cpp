#include <vesk/thread/functions.hpp>

#include <errno.h>
#include <stdint.h>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <core/panicking/trampoline.hpp>
#include <vesk/sys/pal/unix/abort.hpp>
#include <vesk/sys/thread/unix.hpp>
#include <vesk/sys/thread/unix/cgroups.hpp>
#include <vesk/thread/current.hpp>

namespace vesk::thread::functions {

namespace sys = ::vesk::sys::thread::unix;
using ::core::panicking::AssertionKind;

namespace {
constexpr u64 MAX_SLEEP_SECS = static_cast<u64>(INT64_MAX);  // one clock_nanosleep request at most
}  // namespace

void sleep(::core::time::Duration d, const ::core::panic::location::Location* loc) {
    u64 secs = d.secs;
    i64 nsecs = d.nanos;
    while (secs > 0 || nsecs > 0) {
        i64 req_secs = static_cast<i64>(secs < MAX_SLEEP_SECS ? secs : MAX_SLEEP_SECS);
        secs -= static_cast<u64>(req_secs);
        int r = sys::sleep_relative(&req_secs, &nsecs);
        if (r == 0) {
            nsecs = 0;
            continue;
        }
        if (r != EINTR)
            ::core::panicking::assert_failed(AssertionKind::Equal, r, EINTR, ::core::option::None, loc);
        // Interrupted: what remained of this request is still to sleep.
        secs += static_cast<u64>(req_secs);
    }
}

void sleep_ms(u32 ms) { sleep(::core::time::Duration{ms / 1000u, (ms % 1000u) * ::core::time::NANOS_PER_MILLI}); }

void sleep_until(::vesk::time::Instant deadline, const ::core::panic::location::Location* loc) {
    for (;;) {
        int r = sys::sleep_until_monotonic(deadline.inner.t);
        if (r == 0) return;
        if (r == EINTR) continue;
        ::core::panicking::assert_failed(
            AssertionKind::Equal, r, 0,
            ::core::option::Option<::core::fmt::Arguments>(::core::fmt::format_args<
                "timespec is in range,\n                         clockid is valid and kernel should support it">()),
            loc);
    }
}

void yield_now() { sys::yield_now(); }

::vesk::io::error::Result<usize> available_parallelism() {
    // The quota first, never below 1; it only ever lowers the CPU count.
    usize quota = ::vesk::sys::thread::unix::cgroups::quota();
    if (quota == 0) quota = 1;
    auto n = sys::cpu_count();
    if (n.is_err()) return n;
    return n.value() < quota ? n.value() : quota;
}

void PanicGuard::drop() {
    ::vesk::sys::pal::unix::fatal("an irrecoverable error occurred while synchronizing threads");
}

namespace {

struct ParkCall {
    bool timed;
    ::core::time::Duration d;
};

void park_body(void* p) {
    const auto* call = static_cast<const ParkCall*>(p);
    // Creating the record panics after thread-local destruction; under the
    // guard that becomes the abort.
    ::vesk::thread::thread::Thread me = ::vesk::thread::current::current();
    if (call->timed) me.park_timeout(call->d);
    else me.park();
}

// The guard: nothing may unwind out of a park (a panic there would leave
// the park word in an unknown state for the unparkers).
void guarded_park(ParkCall call) {
    ::core::panicking::trampoline::do_try(&park_body, &call, [](void*, void*) { PanicGuard::drop(); });
}

}  // namespace

void park() { guarded_park(ParkCall{false, ::core::time::Duration::zero()}); }

void park_timeout(::core::time::Duration d) { guarded_park(ParkCall{true, d}); }

void park_timeout_ms(u32 ms) {
    park_timeout(::core::time::Duration{ms / 1000u, (ms % 1000u) * ::core::time::NANOS_PER_MILLI});
}

}  // namespace vesk::thread::functions
