// What the panic and allocation-failure reports need from backtraces: the
// lock that serialises every report and backtrace, the marker frames that
// bound a short backtrace, and the printer of the calling thread's stack.
#pragma once

#include <atomic>

#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>
#include <vesk/backtrace_kelm/print.hpp>
#include <vesk/backtrace_kelm/types.hpp>
#include <vesk/panic.hpp>
#include <vesk/path.hpp>
#include <vesk/sync/poison.hpp>
#include <vesk/sys/sync/mutex/futex.hpp>

namespace vesk::sys::backtrace {

// One futex mutex with a poison flag, around every stack walk, symbol
// resolution and printed backtrace and around the whole default panic
// report, so that concurrent reports never interleave.
struct BacktraceLockState {
    ::vesk::sys::sync::mutex::futex::Mutex mutex;
    ::vesk::sync::poison::Flag poison;
    // Identity (the __errno_location address) of the holder, 0 when free.
    // Written only by the holder; a thread comparing it with its own
    // identity sees its own stores, and no other thread's value can equal
    // it, so relaxed accesses suffice.
    std::atomic<usize> owner;
};
extern BacktraceLockState BACKTRACE_LOCK;

// Guard of BACKTRACE_LOCK; releases it when dropped, poisoning it when the
// thread started panicking while holding it.
class BacktraceLock {
    ::vesk::sync::poison::Guard poison_;

public:
    explicit BacktraceLock(::vesk::sync::poison::Guard g) : poison_(g) {}
    BacktraceLock(const BacktraceLock&) = delete;
    ~BacktraceLock();
};

// Takes BACKTRACE_LOCK (a poisoned lock is taken all the same).
BacktraceLock lock();

// The calling thread holds BACKTRACE_LOCK (so taking it again would wait
// forever).
bool lock_held_by_current_thread();

// Its Display writes the calling thread's backtrace in the given mode:
// "stack backtrace:", one line per symbol (in Short mode only the frames
// between the innermost end marker and the next begin marker, at most 101
// frames looked at) and, in Short mode, a closing note. The caller holds
// BACKTRACE_LOCK.
struct DisplayBacktrace {
    ::vesk::panic::BacktracePrintMode mode;
};

// Calls its never-returning closure and nothing else, so that the marker's
// name stands on the stack: short backtraces hide the frames up to and
// including it. One instance each for the panic handler, begin_panic and
// the out-of-memory handler.
template <class F>
[[noreturn]] __attribute__((noinline)) void __kelm_end_short_backtrace(F f) {
    f();
    __builtin_unreachable();
}

// Writes a source path of a backtrace: in Short form a path under `cwd`
// as "./" and the rest, otherwise as lossy text; wide names as
// "<unknown>".
bool output_filename(::core::fmt::Formatter& f, ::vesk::backtrace_kelm::types::BytesOrWideString name,
                     ::vesk::backtrace_kelm::print::FrameFormat format,
                     const ::core::option::Option<::vesk::path::PathBuf>& cwd);

// Whether `Backtrace::capture` walks the stack: KELM_LIB_BACKTRACE, or
// when it is unset or not UTF-8 KELM_BACKTRACE, set to anything but "0".
bool lib_backtrace_enabled_from_env();

// Reads KELM_BACKTRACE (the platform half of get_backtrace_style): unset
// or "0" gives Off, "full" gives Full, anything else (the empty value and
// values that are not UTF-8 included) Short.
::vesk::panic::BacktraceStyle backtrace_style_from_env();

}  // namespace vesk::sys::backtrace

template <>
struct core::fmt::Display<::vesk::sys::backtrace::DisplayBacktrace> {
    static bool fmt(const void* value, Formatter& f);
};
