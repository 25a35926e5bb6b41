// `vesk::time::Instant` (monotonic clock) and `vesk::time::SystemTime` (wall
// clock): time points with Duration arithmetic in three flavours: checked
// (none on overflow), saturating, and panicking. The two-operand panicking
// forms take the caller's location; the compound-assignment forms report a
// location of their own.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <compare>

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/panic/location.hpp>
#include <core/result.hpp>
#include <core/time.hpp>
#include <vesk/sys/time/unix.hpp>

namespace vesk::time {

using ::core::time::Duration;
using ::core::panic::location::Location;

struct Instant {
    ::vesk::sys::time::unix::Instant inner;

    static Instant now();
    // now - self, zero when self is later.
    Duration elapsed() const;
    ::core::option::Option<Duration> checked_duration_since(const Instant& earlier) const;
    Duration saturating_duration_since(const Instant& earlier) const;
    ::core::option::Option<Instant> checked_add(const Duration& d) const;
    ::core::option::Option<Instant> checked_sub(const Duration& d) const;
    // Panic with "overflow when adding duration to instant" /
    // "overflow when subtracting duration from instant".
    Instant add(const Duration& d, const Location* loc) const;
    Instant sub(const Duration& d, const Location* loc) const;
    void add_assign(const Duration& d);
    void sub_assign(const Duration& d);

    Instant& operator+=(const Duration& d) {
        add_assign(d);
        return *this;
    }
    Instant& operator-=(const Duration& d) {
        sub_assign(d);
        return *this;
    }
    // Saturating difference.
    Duration operator-(const Instant& earlier) const { return saturating_duration_since(earlier); }

    bool operator==(const Instant& o) const { return inner.t == o.inner.t; }
    std::strong_ordering operator<=>(const Instant& o) const { return inner.t <=> o.inner.t; }
};
static_assert(sizeof(Instant) == 16);

// The Duration by which the second time was later.
struct SystemTimeError {
    Duration d;
    Duration duration() const { return d; }
};

struct SystemTime {
    ::vesk::sys::time::unix::SystemTime inner;

    static SystemTime now();
    ::core::result::Result<Duration, SystemTimeError> duration_since(const SystemTime& earlier) const;
    ::core::result::Result<Duration, SystemTimeError> elapsed() const;
    Duration saturating_duration_since(const SystemTime& earlier) const;
    ::core::option::Option<SystemTime> checked_add(const Duration& d) const;
    ::core::option::Option<SystemTime> checked_sub(const Duration& d) const;
    // On overflow: the maximum {2^63 - 1 s, 999,999,999 ns} / the minimum
    // {-2^63 s, 0 ns}.
    SystemTime saturating_add(const Duration& d) const;
    SystemTime saturating_sub(const Duration& d) const;
    // Panic with "overflow when adding duration to `SystemTime`" /
    // "overflow when subtracting duration from `SystemTime`".
    SystemTime add(const Duration& d, const Location* loc) const;
    SystemTime sub(const Duration& d, const Location* loc) const;
    void add_assign(const Duration& d);
    void sub_assign(const Duration& d);

    SystemTime& operator+=(const Duration& d) {
        add_assign(d);
        return *this;
    }
    SystemTime& operator-=(const Duration& d) {
        sub_assign(d);
        return *this;
    }

    bool operator==(const SystemTime& o) const { return inner.t == o.inner.t; }
    std::strong_ordering operator<=>(const SystemTime& o) const { return inner.t <=> o.inner.t; }
};
static_assert(sizeof(SystemTime) == 16);

}  // namespace vesk::time

KELM_FMT_FORM(core::fmt::Debug, ::vesk::time::Instant);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::time::SystemTime);
KELM_FMT_FORM(core::fmt::Display, ::vesk::time::SystemTimeError);

#pragma pop_macro("unix")
