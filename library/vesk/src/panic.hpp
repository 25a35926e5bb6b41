// What a panic hook receives, the backtrace mode of panic reports, and
// raising a caught payload again.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <vesk/panicking/payload.hpp>

namespace vesk::panic {

// How a report shows the stack.
enum class BacktraceStyle : u8 { Short = 0, Full = 1, Off = 2 };
using BacktracePrintMode = BacktraceStyle;

// Built on the stack of the panicking call; valid during the hook call.
struct PanicHookInfo {
    ::vesk::panicking::AnyRef payload;
    const ::core::panic::location::Location* location;
    bool can_unwind;
    bool force_no_backtrace;
};
static_assert(sizeof(PanicHookInfo) == 32);

// The mode cached in BACKTRACE_PRINT_MODE; read from KELM_BACKTRACE on
// first use.
BacktraceStyle get_backtrace_style();

// Raises `payload` again without running the hook.
[[noreturn]] void resume_unwind(::vesk::panicking::RawBoxAny payload);

}  // namespace vesk::panic

// "panicked at {file}:{line}:{col}", then ":\n" and the message when the
// payload is a static text or a String.
template <>
struct core::fmt::Display<::vesk::panic::PanicHookInfo> {
    static bool fmt(const void* value, Formatter& f);
};
