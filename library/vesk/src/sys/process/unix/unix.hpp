// How a child ended, as the raw wait status waitpid reports it.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::unix {

// The raw 32-bit wait status. Low seven bits 0: exited with code
// (st >> 8) & 0xFF; low seven bits neither 0 nor 0x7F: killed by that
// signal, core dumped when bit 0x80 is set; low byte 0x7F: stopped by
// signal (st >> 8) & 0xFF; exactly 0xFFFF: continued; anything else is
// unrecognised.
struct ExitStatus {
    i32 raw;

    bool success() const { return raw == 0; }
    bool exited() const { return (raw & 0x7F) == 0; }
    bool signaled() const { return (raw & 0x7F) != 0 && (raw & 0x7F) != 0x7F; }
    bool stopped() const { return (raw & 0xFF) == 0x7F; }
    bool continued() const { return raw == 0xFFFF; }

    ::core::option::Option<i32> code() const {
        if (!exited()) return ::core::option::None;
        return ::core::option::Some(static_cast<i32>((raw >> 8) & 0xFF));
    }
    ::core::option::Option<i32> signal() const {
        if (!signaled()) return ::core::option::None;
        return ::core::option::Some(static_cast<i32>(raw & 0x7F));
    }
    bool core_dumped() const { return signaled() && (raw & 0x80) != 0; }
    ::core::option::Option<i32> stopped_signal() const {
        if (!stopped()) return ::core::option::None;
        return ::core::option::Some(static_cast<i32>((raw >> 8) & 0xFF));
    }
};
static_assert(sizeof(ExitStatus) == 4);

// A wait status that is not success: never 0.
struct ExitStatusError {
    i32 raw;

    ExitStatus into_status() const { return ExitStatus{raw}; }
};
static_assert(sizeof(ExitStatusError) == 4);

// " (SIGNAME)" for the signals 1 to 31 that have a name here, else the
// empty text. Numbers come from the target's headers.
::core::Str signal_string(i32 signal);

// getpid and getppid.
u32 current_id();
u32 parent_id();

}  // namespace vesk::sys::process::unix::unix

KELM_FMT_FORM(core::fmt::Display, ::vesk::sys::process::unix::unix::ExitStatus);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::unix::ExitStatus);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::unix::ExitStatusError);

#pragma pop_macro("unix")
