#include <vesk/sys/backtrace.hpp>

#include <errno.h>
#include <string.h>

#include <core/str/converts.hpp>
#include <vesk/sys/env/unix.hpp>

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

#pragma push_macro("unix")
#undef unix
::vesk::panic::BacktraceStyle backtrace_style_from_env() {
    using ::vesk::panic::BacktraceStyle;
    // A copy taken under the environment's shared lock, so a concurrent
    // setenv cannot free the text while it is examined.
    auto value = ::vesk::sys::env::unix::getenv("KELM_BACKTRACE");
    if (value.is_none()) return BacktraceStyle::Off;
    ::core::Slice<u8> bytes = value->as_os_str().as_encoded_bytes();
    auto eq = [&](const char* lit, usize n) { return bytes.len == n && memcmp(bytes.ptr, lit, n) == 0; };
    if (::core::str::converts::from_utf8(bytes).is_err() || eq("0", 1)) return BacktraceStyle::Off;
    if (eq("full", 4)) return BacktraceStyle::Full;
    return BacktraceStyle::Short;
}
#pragma pop_macro("unix")

}  // namespace vesk::sys::backtrace

bool core::fmt::Display<::vesk::sys::backtrace::DisplayBacktrace>::fmt(const void*, Formatter&) { return false; }
