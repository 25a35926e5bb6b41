#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/rt.hpp>
#include <core/primitive.hpp>

namespace vesk::sys::pal::unix {

// The C abort: no message, no cleanup.
[[noreturn]] void abort_internal();

// Writes "fatal runtime error: {msg}, aborting\n" through the platform
// standard-error writer, as one write when it fits 256 bytes (no lock, no
// allocation, result ignored), and aborts.
[[noreturn]] KELM_COLD void fatal(::core::fmt::Arguments msg);
template <usize N>
[[noreturn]] KELM_INLINE void fatal(const char (&msg)[N]) {
    fatal(::core::fmt::static_text(msg));
}

}  // namespace vesk::sys::pal::unix

#pragma pop_macro("unix")
