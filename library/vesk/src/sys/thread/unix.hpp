// Native threads: creation with a validated stack size, the start routine
// that installs the new thread's identity, join and detach; and the single
// calls behind sleeping and yielding.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/pal/unix/time.hpp>
#include <vesk/thread/lifecycle.hpp>

namespace vesk::sys::thread::unix {

// The minimum stack when the C library cannot tell its own (the C
// library's PTHREAD_STACK_MIN is a run-time value on some versions).
inline constexpr usize FALLBACK_MIN_STACK = 0x20000;

// The C library's thread handle. Dropping a live handle detaches the
// thread; join consumes it.
class Thread {
    u64 id_;  // 0 only in a moved-from or consumed handle

    explicit Thread(u64 id) : id_(id) {}

public:
    // Starts a thread running `init` with at least `stack` bytes of stack.
    // On every failure `init` is dropped here; on success it belongs to the
    // new thread. Refused stack sizes give InvalidInput "invalid stack size".
    static ::vesk::io::error::Result<Thread> new_(usize stack, ::vesk::thread::lifecycle::ThreadInit* init);

    Thread(Thread&& o) : id_(o.id_) { o.id_ = 0; }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    u64 id() const { return id_; }

    // Waits for the thread to end; consumes the handle. A failing pthread_join panics with
    // "failed to join thread: {}" over the OS error.
    void join(const ::core::panic::location::Location* loc = KELM_HERE());
};
static_assert(sizeof(Thread) == 8);

namespace new_ {
// The routine given to pthread_create: registers the record, names the OS
// thread, sets up stack-overflow handling and runs the closure. It may not
// unwind: an escaping panic ends as the cannot-unwind abort.
void* thread_start(void* init);
}  // namespace new_

// The smallest stack the C library accepts for `attr` (a pthread_attr_t):
// its __pthread_get_minstack when it has one, else FALLBACK_MIN_STACK.
usize min_stack_size(const void* attr);

// The number of CPUs in the calling thread's affinity mask, or online when
// the mask cannot be read or is empty; the control-group quota is applied
// by vesk::thread::functions::available_parallelism.
::vesk::io::error::Result<usize> cpu_count();

// clock_nanosleep(CLOCK_MONOTONIC, relative, req, req): returns its result;
// on EINTR the remaining time is left in *secs and *nsecs.
int sleep_relative(i64* secs, i64* nsecs);
// clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, deadline): its result.
int sleep_until_monotonic(const ::vesk::sys::pal::unix::time::Timespec& deadline);
// sched_yield, result ignored.
void yield_now();

}  // namespace vesk::sys::thread::unix

#pragma pop_macro("unix")
