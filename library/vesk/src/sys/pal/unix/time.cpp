/*
 * Turns POSIX clock readings into Timespec values and derives differences and deadlines from them.
 * A failed or out-of-range reading ends in a panic, so now returns only nanosecond fields below
 * one second, the range the borrow in sub_timespec depends on.
 */
#include <vesk/sys/pal/unix/time.hpp>

#include <errno.h>
#include <time.h>

#include <core/panicking.hpp>
#include <vesk/io/error.hpp>

namespace vesk::sys::pal::unix::time {

namespace {

// `Result::unwrap` of a failed clock reading.
[[noreturn]] KELM_COLD void clock_failed(::vesk::io::error::Error err) {
    static constexpr char msg[] = "called `Result::unwrap()` on an `Err` value";
    ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1,
                                  ::core::panicking::debug_object(err), KELM_HERE());
}

}  // namespace

Timespec Timespec::now(i32 clock) {
    struct timespec ts;
    if (::clock_gettime(static_cast<clockid_t>(clock), &ts) == -1)
        clock_failed(::vesk::io::error::Error::from_raw_os_error(errno));
    // The unsigned cast makes a negative nanosecond field huge, so one comparison rejects both
    // ends of the range.
    if (static_cast<unsigned long>(ts.tv_nsec) >= ::core::time::NANOS_PER_SEC)
        clock_failed(::vesk::io::error::Error::from_static(&::vesk::io::error::INVALID_TIMESTAMP));
    return Timespec{static_cast<i64>(ts.tv_sec), static_cast<u32>(ts.tv_nsec)};
}

::core::result::Result<::core::time::Duration, ::core::time::Duration> Timespec::sub_timespec(const Timespec& a,
                                                                                           const Timespec& b) {
    // The swapped call has its first operand larger, so it takes the path below and recursion
    // stops after one level.
    if (a < b) return ::core::result::Err(sub_timespec(b, a).value());
    // The seconds difference modulo 2^64, as u64: exact because a >= b.
    u64 secs = static_cast<u64>(a.tv_sec) - static_cast<u64>(b.tv_sec);
    u32 nanos;
    if (a.tv_nsec >= b.tv_nsec) {
        nanos = a.tv_nsec - b.tv_nsec;
    } else {
        // Borrows a second: {5, 100000000} - {3, 900000000} gives 200000000 ns, and the seconds go
        // from 2 to 1.
        nanos = a.tv_nsec + ::core::time::NANOS_PER_SEC - b.tv_nsec;
        secs -= 1;
    }
    return ::core::time::Duration{secs, nanos};
}

::core::option::Option<Timespec> monotonic_deadline(const ::core::option::Option<::core::time::Duration>& timeout) {
    if (!timeout) return ::core::option::None;
    return Timespec::now(CLOCK_MONOTONIC_ID).checked_add_duration(*timeout);
}

}  // namespace vesk::sys::pal::unix::time
