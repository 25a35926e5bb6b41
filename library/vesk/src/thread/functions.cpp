#include <vesk/thread/functions.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

#include <core/panicking/trampoline.hpp>
#include <vesk/thread/current.hpp>

namespace vesk::thread::functions {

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
