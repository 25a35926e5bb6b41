#include <vesk/panic.hpp>

#include <atomic>

#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>
#include <vesk/panicking.hpp>
#include <vesk/sys/backtrace.hpp>

namespace vesk::panic {

namespace {
// 0 = not read yet, else the mode + 1. Relaxed: the value is all there is;
// every thread that races on first use computes the same mode from the same
// environment, and the first stored value wins.
std::atomic<u8> BACKTRACE_PRINT_MODE{0};
}  // namespace

BacktraceStyle get_backtrace_style() {
    u8 cached = BACKTRACE_PRINT_MODE.load(std::memory_order_relaxed);
    if (cached != 0) return static_cast<BacktraceStyle>(cached - 1);
    u8 fresh = static_cast<u8>(::vesk::sys::backtrace::backtrace_style_from_env()) + 1;
    if (!BACKTRACE_PRINT_MODE.compare_exchange_strong(cached, fresh, std::memory_order_relaxed))
        fresh = cached;
    return static_cast<BacktraceStyle>(fresh - 1);
}

void resume_unwind(::vesk::panicking::RawBoxAny payload) { ::vesk::panicking::resume_unwind(payload); }

}  // namespace vesk::panic

bool core::fmt::Display<::vesk::panic::PanicHookInfo>::fmt(const void* value, Formatter& f) {
    const auto& info = *static_cast<const ::vesk::panic::PanicHookInfo*>(value);
    const auto* loc = info.location;
    if (::core::fmt::write(f.sink, f.sink_vtable,
                           ::core::fmt::format_args<"panicked at {}:{}:{}">(loc->file, loc->line, loc->col)))
        return true;
    ::core::any::TypeId id = info.payload.type_id();
    if (id != ::vesk::panicking::TYPE_ID_STR && id != ::vesk::panicking::TYPE_ID_STRING) return false;
    return ::core::fmt::write(
        f.sink, f.sink_vtable,
        ::core::fmt::format_args<":\n{}">(::vesk::panicking::payload_as_str(info.payload)));
}
