// `core::time::Duration`: a span of time as whole seconds plus nanoseconds.
//
// Layout (fixed, shared with compiled code): secs (u64) at offset 0, nanos
// (u32) at offset 8, size 16. Invariant: nanos < 1,000,000,000 in every
// value built through this interface. Ordering is by secs, then nanos.
#pragma once

#include <compare>

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>

namespace core::time {

inline constexpr u32 NANOS_PER_SEC = 1'000'000'000;
inline constexpr u32 NANOS_PER_MILLI = 1'000'000;
inline constexpr u32 NANOS_PER_MICRO = 1'000;
inline constexpr u64 MILLIS_PER_SEC = 1'000;
inline constexpr u64 MICROS_PER_SEC = 1'000'000;

// Cold out-of-line failures of the arithmetic below (caller's location).
[[noreturn]] void duration_new_overflow(const core::panic::location::Location* loc);
[[noreturn]] void duration_sub_overflow(const core::panic::location::Location* loc);

struct Duration {
    u64 secs;
    u32 nanos;

    static constexpr Duration zero() { return Duration{0, 0}; }
    static constexpr Duration max() { return Duration{~u64{0}, NANOS_PER_SEC - 1}; }

    // Carries whole seconds out of `nanos`; panics with "overflow in
    // Duration::new" when the carried seconds overflow.
    static Duration new_(u64 secs, u32 nanos, const core::panic::location::Location* loc) {
        if (nanos < NANOS_PER_SEC) return Duration{secs, nanos};
        u64 extra = nanos / NANOS_PER_SEC;
        u64 s;
        if (__builtin_add_overflow(secs, extra, &s)) duration_new_overflow(loc);
        return Duration{s, nanos % NANOS_PER_SEC};
    }
    static constexpr Duration from_secs(u64 s) { return Duration{s, 0}; }
    static constexpr Duration from_millis(u64 ms) {
        return Duration{ms / MILLIS_PER_SEC, static_cast<u32>(ms % MILLIS_PER_SEC) * NANOS_PER_MILLI};
    }
    static constexpr Duration from_micros(u64 us) {
        return Duration{us / MICROS_PER_SEC, static_cast<u32>(us % MICROS_PER_SEC) * NANOS_PER_MICRO};
    }
    static constexpr Duration from_nanos(u64 ns) {
        return Duration{ns / NANOS_PER_SEC, static_cast<u32>(ns % NANOS_PER_SEC)};
    }

    constexpr bool is_zero() const { return secs == 0 && nanos == 0; }
    constexpr u64 as_secs() const { return secs; }
    constexpr u32 subsec_nanos() const { return nanos; }
    constexpr u32 subsec_micros() const { return nanos / NANOS_PER_MICRO; }
    constexpr u32 subsec_millis() const { return nanos / NANOS_PER_MILLI; }
    constexpr u128 as_nanos() const { return u128(secs) * NANOS_PER_SEC + nanos; }
    constexpr u128 as_micros() const { return u128(secs) * MICROS_PER_SEC + nanos / NANOS_PER_MICRO; }
    constexpr u128 as_millis() const { return u128(secs) * MILLIS_PER_SEC + nanos / NANOS_PER_MILLI; }

    core::option::Option<Duration> checked_add(Duration o) const {
        u64 s;
        if (__builtin_add_overflow(secs, o.secs, &s)) return core::option::None;
        u32 n = nanos + o.nanos;
        if (n >= NANOS_PER_SEC) {
            n -= NANOS_PER_SEC;
            if (__builtin_add_overflow(s, u64{1}, &s)) return core::option::None;
        }
        return Duration{s, n};
    }
    core::option::Option<Duration> checked_sub(Duration o) const {
        u64 s;
        if (__builtin_sub_overflow(secs, o.secs, &s)) return core::option::None;
        u32 n;
        if (nanos >= o.nanos) {
            n = nanos - o.nanos;
        } else {
            if (s == 0) return core::option::None;
            s -= 1;
            n = nanos + NANOS_PER_SEC - o.nanos;
        }
        return Duration{s, n};
    }
    Duration saturating_add(Duration o) const {
        auto r = checked_add(o);
        return r ? *r : max();
    }
    Duration saturating_sub(Duration o) const {
        auto r = checked_sub(o);
        return r ? *r : zero();
    }
    // Panics with "overflow when subtracting durations" when `o` is larger.
    Duration sub(Duration o, const core::panic::location::Location* loc) const {
        auto r = checked_sub(o);
        if (!r) duration_sub_overflow(loc);
        return *r;
    }

    constexpr bool operator==(const Duration& o) const = default;
    constexpr std::strong_ordering operator<=>(const Duration& o) const {
        if (auto c = secs <=> o.secs; c != 0) return c;
        return nanos <=> o.nanos;
    }
};
static_assert(sizeof(Duration) == 16 && alignof(Duration) == 8);
static_assert(__builtin_offsetof(Duration, secs) == 0 && __builtin_offsetof(Duration, nanos) == 8);

// The error of a failed float-seconds conversion: kind 0 for a negative
// value, 1 for a value too big or NaN.
struct TryFromFloatSecsError {
    u8 kind;
};
static_assert(sizeof(TryFromFloatSecsError) == 1);

}  // namespace core::time

KELM_FMT_FORM(core::fmt::Debug, ::core::time::Duration);
KELM_FMT_FORM(core::fmt::Display, ::core::time::TryFromFloatSecsError);
