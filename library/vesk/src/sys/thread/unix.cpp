/*
 * Starts, names, joins and detaches POSIX threads, counts usable CPUs and makes the sleep and
 * yield calls. Starting a thread hands one record across: `new_` guards it while the stack size is
 * settled, `pthread_create` passes it to `thread_start`, and `start_body` takes out the handle and
 * the closure and frees the record before the closure runs. The thread handle goes back to the
 * caller, where either a join or the destructor's detach uses it up, with id 0 marking a spent
 * one. The minimum-stack lookup is cached for all threads.
 */
#include <vesk/sys/thread/unix.hpp>

#include <atomic>

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <core/panicking/trampoline.hpp>
#include <vesk/rt.hpp>
#include <vesk/sys/pal/unix/abort.hpp>
#include <vesk/sys/pal/unix/stack_overflow.hpp>
#include <vesk/thread/current.hpp>

namespace vesk::sys::thread::unix {

using ::core::panicking::AssertionKind;
using ::vesk::thread::lifecycle::ThreadInit;

namespace {

using MinStackFn = usize (*)(const pthread_attr_t*);

// 1: not looked up yet; 0: the C library has no __pthread_get_minstack;
// otherwise the function. Acquire/release so that a reader that sees the
// function pointer may call it (two first lookups store the same value).
std::atomic<usize> MIN_STACK_LOOKUP{1};

constexpr ::vesk::io::error::StaticErrorMessage INVALID_STACK_SIZE = KELM_IO_CONST_ERROR(InvalidInput, "invalid stack size");

[[noreturn]] void assert_eq_failed(int left, int right, const ::core::panic::location::Location* loc) {
    ::core::panicking::assert_failed(AssertionKind::Equal, left, right, ::core::option::None, loc);
}

}  // namespace

usize min_stack_size(const void* attr) {
    usize f = MIN_STACK_LOOKUP.load(std::memory_order_acquire);
    if (f == 1) {
        // A failed lookup gives null, stored as 0, so a missing function is remembered too and not
        // searched for again.
        f = reinterpret_cast<usize>(dlsym(RTLD_DEFAULT, "__pthread_get_minstack"));
        MIN_STACK_LOOKUP.store(f, std::memory_order_release);
    }
    if (f == 0) return FALLBACK_MIN_STACK;
    return reinterpret_cast<MinStackFn>(f)(static_cast<const pthread_attr_t*>(attr));
}

::vesk::io::error::Result<Thread> Thread::new_(usize stack, ThreadInit* init) {
    using ::vesk::io::error::Error;
    // Until pthread_create succeeds the record is ours to drop, also when an
    // assertion below unwinds.
    struct InitGuard {
        ThreadInit* init;
        ~InitGuard() noexcept(false) {
            if (init != nullptr) ThreadInit::drop_box(init);
        }
    } guard{init};
    pthread_attr_t attr;
    int r = pthread_attr_init(&attr);
    if (r != 0) assert_eq_failed(r, 0, KELM_HERE());
    // Destroyed on every path out, after the record was dropped.
    struct AttrGuard {
        pthread_attr_t* attr;
        ~AttrGuard() noexcept(false) {
            int d = pthread_attr_destroy(attr);
            if (d != 0) assert_eq_failed(d, 0, KELM_HERE());
        }
    } attr_guard{&attr};

    usize min = min_stack_size(&attr);
    usize size = stack > min ? stack : min;
    r = pthread_attr_setstacksize(&attr, size);
    if (r == EINVAL) {
        // Some C libraries want a whole number of pages.
        usize page = static_cast<usize>(sysconf(_SC_PAGESIZE));
        usize rounded = size;
        // With 4096-byte pages a size of 200000 leaves 3392 over, so 704 is added to give 200704,
        // or 49 pages. On overflow the builtin still stores the wrapped sum, hence the reset
        // below.
        if (page != 0 && size % page != 0 && __builtin_add_overflow(size, page - size % page, &rounded))
            rounded = size;  // no larger multiple exists: refused again below
        r = pthread_attr_setstacksize(&attr, rounded);
        if (r != 0) return ::core::result::Err(Error::from_static(&INVALID_STACK_SIZE));
    } else if (r != 0) {
        // EINVAL is the one refusal handled as an error; another code panics, and the guard drops
        // the record during the unwinding.
        assert_eq_failed(r, EINVAL, KELM_HERE());
    }
    pthread_t id;
    // The new thread may run and free `init` before this call returns, so after success nothing
    // here may read it.
    r = pthread_create(&id, &attr, &new_::thread_start, init);
    if (r != 0) return ::core::result::Err(Error::from_raw_os_error(r));
    guard.init = nullptr;  // the new thread owns it now
    return Thread(static_cast<u64>(id));
}

Thread::~Thread() {
    if (id_ != 0) pthread_detach(static_cast<pthread_t>(id_));
}

void Thread::join(const ::core::panic::location::Location* loc) {
    pthread_t id = static_cast<pthread_t>(id_);
    // Cleared before joining, so the destructor can't detach the same thread afterwards, even when
    // the panic below unwinds.
    id_ = 0;
    int r = pthread_join(id, nullptr);
    if (r != 0) {
        ::vesk::io::error::Error e = ::vesk::io::error::Error::from_raw_os_error(r);
        ::core::panicking::panic_fmt(::core::fmt::format_args<"failed to join thread: {}">(e), loc);
    }
}

namespace new_ {

namespace {

[[noreturn]] void current_already_set() {
    ::vesk::sys::pal::unix::fatal("current thread handle already set during thread spawn");
}

// The OS keeps at most 15 bytes of a thread name plus its NUL.
constexpr usize OS_NAME_MAX = 15;

void set_os_name(const ::vesk::thread::thread::Inner& rec) {
    char buf[OS_NAME_MAX + 1] = {};
    if (rec.name.ptr != nullptr) {
        // The length includes the terminator. A 20-byte name has len 21, so n is 20 and is cut to
        // 15; the zeroed last byte of `buf` still ends the string.
        usize n = rec.name.len - 1;
        if (n > OS_NAME_MAX) n = OS_NAME_MAX;
        __builtin_memcpy(buf, rec.name.ptr, n);
    } else {
        u64 startup = ::vesk::rt::STARTUP_THREAD_ID;
        // An unnamed thread keeps the OS name it has, unless its id is the recorded startup one; 0
        // means none is recorded.
        if (startup == 0 || startup != rec.id.value) return;
        __builtin_memcpy(buf, "main", 4);
    }
    pthread_setname_np(pthread_self(), buf);
}

void start_body(void* p) {
    auto* init = static_cast<ThreadInit*>(p);
    ::vesk::thread::thread::Thread me(init->handle);
    const ::vesk::thread::thread::Inner& rec = *me.as_raw();
    if (!::vesk::thread::current::set_current(static_cast<::vesk::thread::thread::Thread&&>(me)))
        current_already_set();
    set_os_name(rec);  // the registration keeps `rec` alive
    ::vesk::thread::lifecycle::BoxedStart start = init->rust_start;
    // `start` was copied out first, so the record can go now instead of staying allocated while
    // the closure runs.
    init->handle.~Thread();
    ThreadInit::free_box(init);
    void* handler = ::vesk::sys::pal::unix::stack_overflow::imp::make_handler(false);
    start.call_and_free();
    ::vesk::sys::pal::unix::stack_overflow::imp::drop_handler(handler);
}

}  // namespace

void* thread_start(void* init) {
    ::core::panicking::trampoline::do_call_nounwind(&start_body, init);
    return nullptr;
}

}  // namespace new_

namespace {
constexpr ::vesk::io::error::StaticErrorMessage UNKNOWN_THREAD_COUNT =
    KELM_IO_CONST_ERROR(NotFound, "the number of hardware threads is not known for the target platform");
}  // namespace

::vesk::io::error::Result<usize> cpu_count() {
    // 1,024 CPUs, zeroed before the call.
    u64 set[16] = {};
    // Pid 0 means the calling thread. The call fails when the kernel's mask is larger than this
    // buffer, and the online count below is used instead.
    if (sched_getaffinity(0, sizeof set, reinterpret_cast<cpu_set_t*>(set)) == 0) {
        usize count = 0;
        for (u64 w : set) count += static_cast<usize>(__builtin_popcountll(w));
        if (count != 0) return count;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n == -1) return ::core::result::Err(::vesk::io::error::Error::last_os_error());
    if (n == 0) return ::core::result::Err(::vesk::io::error::Error::from_static(&UNKNOWN_THREAD_COUNT));
    return static_cast<usize>(n);
}

int sleep_relative(i64* secs, i64* nsecs) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(*secs);
    ts.tv_nsec = static_cast<long>(*nsecs);
    // The result is the error number itself, not -1 with errno. Without an interruption `ts` keeps
    // the request, so the values written back are a remainder only on EINTR.
    int r = clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts);
    *secs = ts.tv_sec;
    *nsecs = ts.tv_nsec;
    return r;
}

int sleep_until_monotonic(const ::vesk::sys::pal::unix::time::Timespec& deadline) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(deadline.tv_sec);
    ts.tv_nsec = static_cast<long>(deadline.tv_nsec);
    // An absolute deadline needs no remainder: after EINTR the same call can be repeated without
    // drifting.
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

void yield_now() { sched_yield(); }

}  // namespace vesk::sys::thread::unix
