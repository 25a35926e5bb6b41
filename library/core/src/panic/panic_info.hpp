// `core::panic::panic_info::PanicInfo`: what a panic entry point hands to the
// panic handler. Built on the entry point's stack; valid only during the
// handler call, which never returns to it.
#pragma once

#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>

namespace core::panic::panic_info {

struct PanicInfo {
    const ::core::fmt::Arguments* message;
    const ::core::panic::location::Location* location;
    bool can_unwind;          // false: the handler aborts after the report
    bool force_no_backtrace;  // true: the report prints no backtrace or note
};
static_assert(sizeof(PanicInfo) == 24 && alignof(PanicInfo) == 8);
static_assert(__builtin_offsetof(PanicInfo, location) == 8);
static_assert(__builtin_offsetof(PanicInfo, can_unwind) == 16 &&
              __builtin_offsetof(PanicInfo, force_no_backtrace) == 17);

}  // namespace core::panic::panic_info

// "panicked at {file}:{line}:{col}:\n" then the message; the first failing
// write ends it with an error.
KELM_FMT_FORM(core::fmt::Display, ::core::panic::panic_info::PanicInfo);
