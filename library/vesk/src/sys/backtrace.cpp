#include <vesk/sys/backtrace.hpp>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <core/str/converts.hpp>

namespace vesk::sys::backtrace {

BacktraceLockState BACKTRACE_LOCK{};

namespace {
usize current_identity() { return reinterpret_cast<usize>(__errno_location()); }
}  // namespace

BacktraceLock lock() {
    BACKTRACE_LOCK.mutex.lock();
    BACKTRACE_LOCK.owner.store(current_identity(), std::memory_order_relaxed);
    return BacktraceLock(BACKTRACE_LOCK.poison.guard());
}

BacktraceLock::~BacktraceLock() {
    BACKTRACE_LOCK.poison.done(poison_);
    BACKTRACE_LOCK.owner.store(0, std::memory_order_relaxed);
    BACKTRACE_LOCK.mutex.unlock();
}

bool lock_held_by_current_thread() {
    return BACKTRACE_LOCK.owner.load(std::memory_order_relaxed) == current_identity();
}

::vesk::panic::BacktraceStyle backtrace_style_from_env() {
    using ::vesk::panic::BacktraceStyle;
    const char* v = getenv("KELM_BACKTRACE");
    if (v == nullptr) return BacktraceStyle::Off;
    ::core::Slice<u8> bytes{reinterpret_cast<const u8*>(v), strlen(v)};
    if (::core::str::converts::from_utf8(bytes).is_err() || (v[0] == '0' && v[1] == 0)) return BacktraceStyle::Off;
    if (v[0] == 'f' && v[1] == 'u' && v[2] == 'l' && v[3] == 'l' && v[4] == 0) return BacktraceStyle::Full;
    return BacktraceStyle::Short;
}

}  // namespace vesk::sys::backtrace

bool core::fmt::Display<::vesk::sys::backtrace::DisplayBacktrace>::fmt(const void*, Formatter&) { return false; }
