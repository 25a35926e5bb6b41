// Turns an unwinding thread-local destructor into an abort.
#pragma once

namespace vesk::sys::thread_local_::abort_on_dtor_unwind {

struct DtorUnwindGuard {
    // "fatal runtime error: thread local panicked on drop, aborting", abort.
    [[noreturn]] static void drop();
};

// Calls fn(data) under a catch point: thread-exit destructors are called by
// the C library, with no catch above them, so without one a panic's search
// would fail before any cleanup ran. A panic escaping fn ends in
// DtorUnwindGuard::drop.
void call_aborting_on_unwind(void (*fn)(void*), void* data);

}  // namespace vesk::sys::thread_local_::abort_on_dtor_unwind
