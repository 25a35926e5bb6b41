/*
 * Forwards the fixed-name allocation entry points to the __kdl_* functions and handles running out
 * of memory. A failure enters through __kelm_alloc_error_handler, goes to kelm_oom, runs the
 * installed hook or the default report, and ends in an abort. The hook pointer and the
 * first-failure flag are shared by all threads, so both are atomic.
 */
#include <vesk/alloc.hpp>

#include <alloc/alloc.hpp>
#include <core/fmt/builder.hpp>
#include <vesk/panic.hpp>
#include <vesk/process/exit.hpp>
#include <vesk/sys/backtrace.hpp>
#include <vesk/sys/stdio/unix.hpp>

namespace vesk::alloc {

std::atomic<AllocErrorHook> HOOK{nullptr};
std::atomic<u8> ALLOC_FAILURE_SEEN{0};

// Passing null brings the default report back.
void set_alloc_error_hook(AllocErrorHook hook) { HOOK.store(hook, std::memory_order_release); }

namespace {

using ::vesk::sys::stdio::unix::STDERR;

}  // namespace

// Only reports; each return leads back to kelm_oom, which aborts.
void default_alloc_error_hook(Layout layout) {
    // Relaxed: the flag orders nothing else; only one thread may win it.
    // A thread that already holds BACKTRACE_LOCK (a failure inside its own
    // panic report) would wait for itself forever: it skips the backtrace
    // as a recursive failure does.
    if (ALLOC_FAILURE_SEEN.exchange(1, std::memory_order_relaxed) == 1 ||
        ::vesk::sys::backtrace::lock_held_by_current_thread()) {
        (void)STDERR.write_fmt(::core::fmt::format_args<
                               "memory allocation of {} bytes failed\n"
                               "skipping backtrace printing to avoid potential recursion\n">(layout.size));
        return;
    }
    (void)STDERR.write_fmt(::core::fmt::format_args<"memory allocation of {} bytes failed\n">(layout.size));
    ::vesk::sys::backtrace::BacktraceLock guard = ::vesk::sys::backtrace::lock();
    ::vesk::panic::BacktraceStyle style = ::vesk::panic::get_backtrace_style();
    // The lock guard taken above is held until the function returns, on this early path too.
    if (style == ::vesk::panic::BacktraceStyle::Off) {
        (void)STDERR.write_fmt(::core::fmt::format_args<
                               "note: run with `KELM_BACKTRACE=1` environment variable to display a backtrace\n">());
        return;
    }
    ::vesk::sys::backtrace::DisplayBacktrace bt{style};
    (void)STDERR.write_fmt(::core::fmt::format_args<"{}">(bt));
}

void kelm_oom(Layout layout) {
    ::vesk::sys::backtrace::__kelm_end_short_backtrace([layout] {
        // Loaded once into a local, so a concurrent set_alloc_error_hook cannot change the pointer
        // between the null test and the call.
        AllocErrorHook hook = HOOK.load(std::memory_order_acquire);
        (hook != nullptr ? hook : &default_alloc_error_hook)(layout);
        ::vesk::process::abort();
    });
}

}  // namespace vesk::alloc

namespace __kelmc {

u8* __kelm_alloc(usize size, usize align) { return __kdl_alloc(size, align); }
void __kelm_dealloc(u8* ptr, usize size, usize align) { __kdl_dealloc(ptr, size, align); }
// old_size and align describe the existing block; new_size comes last, after align, so the two
// sizes are easy to swap by mistake.
u8* __kelm_realloc(u8* ptr, usize old_size, usize align, usize new_size) {
    return __kdl_realloc(ptr, old_size, align, new_size);
}
u8* __kelm_alloc_zeroed(usize size, usize align) { return __kdl_alloc_zeroed(size, align); }
void __kelm_no_alloc_shim_is_unstable_v2() {}

void __kelm_alloc_error_handler(usize size, usize align) { ::vesk::alloc::kelm_oom({size, align}); }

}  // namespace __kelmc
