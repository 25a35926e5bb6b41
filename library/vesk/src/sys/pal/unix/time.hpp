// `vesk::sys::pal::unix::time::Timespec`: a point read from a POSIX clock,
// and the deadline arithmetic that every timed wait uses.
//
// Layout (fixed): tv_sec (i64) at 0, tv_nsec (u32, always below
// 1,000,000,000) at 8, size 16. Ordered by (tv_sec, tv_nsec).
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <compare>

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/time.hpp>

namespace vesk::sys::pal::unix::time {

inline constexpr i32 CLOCK_REALTIME_ID = 0;
inline constexpr i32 CLOCK_MONOTONIC_ID = 1;

struct Timespec {
    i64 tv_sec;
    u32 tv_nsec;

    // Reads the clock. A failing clock_gettime, or a nanosecond field out of
    // range, panics as an unwrapped OS / InvalidData error.
    static Timespec now(i32 clock);

    // a - b when a >= b, else the error holding b - a.
    static ::core::result::Result<::core::time::Duration, ::core::time::Duration> sub_timespec(const Timespec& a,
                                                                                            const Timespec& b);

    // self + d, none when the seconds leave the i64 range.
    ::core::option::Option<Timespec> checked_add_duration(const ::core::time::Duration& d) const {
        i64 s;
        // Exact (infinite-precision) sum of the i64 and the u64, checked
        // against the i64 range.
        if (__builtin_add_overflow(tv_sec, d.secs, &s)) return ::core::option::None;
        u32 n = tv_nsec + d.nanos;
        if (n >= ::core::time::NANOS_PER_SEC) {
            if (__builtin_add_overflow(s, i64{1}, &s)) return ::core::option::None;
            n -= ::core::time::NANOS_PER_SEC;
        }
        return Timespec{s, n};
    }

    // self - d, none when the seconds leave the i64 range.
    ::core::option::Option<Timespec> checked_sub_duration(const ::core::time::Duration& d) const {
        i64 s;
        // tv_sec - secs with secs up to 2^64 - 1: the exact difference fits
        // only when secs <= tv_sec + 2^63.
        if (__builtin_sub_overflow(tv_sec, d.secs, &s)) return ::core::option::None;
        u32 n;
        if (tv_nsec >= d.nanos) {
            n = tv_nsec - d.nanos;
        } else {
            if (__builtin_sub_overflow(s, i64{1}, &s)) return ::core::option::None;
            n = tv_nsec + ::core::time::NANOS_PER_SEC - d.nanos;
        }
        return Timespec{s, n};
    }

    constexpr bool operator==(const Timespec& o) const = default;
    constexpr std::strong_ordering operator<=>(const Timespec& o) const {
        if (auto c = tv_sec <=> o.tv_sec; c != 0) return c;
        return tv_nsec <=> o.tv_nsec;
    }
};
static_assert(sizeof(Timespec) == 16 && __builtin_offsetof(Timespec, tv_nsec) == 8);

// The absolute CLOCK_MONOTONIC deadline `timeout` from now; none when the
// timeout is absent or the sum overflows (both mean: wait without limit).
::core::option::Option<Timespec> monotonic_deadline(const ::core::option::Option<::core::time::Duration>& timeout);

}  // namespace vesk::sys::pal::unix::time

#pragma pop_macro("unix")
