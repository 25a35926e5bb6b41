// The platform time points: one `Timespec` read from CLOCK_MONOTONIC
// (`Instant`) or CLOCK_REALTIME (`SystemTime`). The public types of
// <vesk/time.hpp> wrap these and carry the arithmetic.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/traits.hpp>
#include <vesk/sys/pal/unix/time.hpp>

namespace vesk::sys::time::unix {

struct Instant {
    ::vesk::sys::pal::unix::time::Timespec t;
};
static_assert(sizeof(Instant) == 16);

struct SystemTime {
    ::vesk::sys::pal::unix::time::Timespec t;
};
static_assert(sizeof(SystemTime) == 16);

}  // namespace vesk::sys::time::unix

// debug_struct "Instant" / "SystemTime" with fields tv_sec and tv_nsec.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::time::unix::Instant);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::time::unix::SystemTime);

#pragma pop_macro("unix")
