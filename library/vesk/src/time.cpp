/*
 * Implements arithmetic and printing for monotonic and wall clock time points on top of the
 * platform's Timespec. Timespec does the checked calculation and reports failure as an empty
 * option or an error; the helpers here turn that into the form the caller asked for: an empty
 * option, a clamped value or a panic. Instant and SystemTime share these helpers but differ in
 * clock and panic text. SystemTime alone has saturating add and sub, and its duration_since hands
 * back the reversed gap as an error.
 */
#include <vesk/time.hpp>

#include <core/panicking.hpp>

namespace vesk::time {

namespace {

using ::vesk::sys::pal::unix::time::CLOCK_MONOTONIC_ID;
using ::vesk::sys::pal::unix::time::CLOCK_REALTIME_ID;
using ::vesk::sys::pal::unix::time::Timespec;

// N is deduced from the literal and counts its terminating NUL, hence the N - 1 bytes passed on.
template <usize N>
[[noreturn]] KELM_COLD void panic_text(const char (&msg)[N], const Location* loc) {
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), N - 1, loc);
}

// This and the next three share one signature so that wrap_or_panic can take any of them as a
// function pointer.
[[noreturn]] KELM_COLD void instant_add_overflow(const Location* loc) {
    panic_text("overflow when adding duration to instant", loc);
}
[[noreturn]] KELM_COLD void instant_sub_overflow(const Location* loc) {
    panic_text("overflow when subtracting duration from instant", loc);
}
[[noreturn]] KELM_COLD void system_time_add_overflow(const Location* loc) {
    panic_text("overflow when adding duration to `SystemTime`", loc);
}
[[noreturn]] KELM_COLD void system_time_sub_overflow(const Location* loc) {
    panic_text("overflow when subtracting duration from `SystemTime`", loc);
}

// The subtraction fails when b is later than a, and the gap held in the error is dropped: 7 s and
// 5 s give 2 s, 5 s and 7 s give zero.
Duration saturating_since(const Timespec& a, const Timespec& b) {
    auto r = Timespec::sub_timespec(a, b);
    return r.is_ok() ? r.value() : Duration::zero();
}

// The time point of type P (Instant or SystemTime) around `t`, if any.
template <class P>
::core::option::Option<P> wrap(const ::core::option::Option<Timespec>& t) {
    if (!t) return ::core::option::None;
    // The outer braces build P, the inner ones its platform type around the Timespec.
    return P{{*t}};
}

// The time point around `t`, or the overflow panic `fail` at `loc`.
template <class P>
P wrap_or_panic(const ::core::option::Option<Timespec>& t, void (*fail)(const Location*), const Location* loc) {
    if (!t) {
        fail(loc);
        // The pointer type of fail does not say that it never returns, so this line does. Passing
        // a function that returns would be undefined behaviour.
        __builtin_unreachable();
    }
    return P{{*t}};
}

}  // namespace

// ---------------------------------------------------------------- Instant

Instant Instant::now() { return Instant{{Timespec::now(CLOCK_MONOTONIC_ID)}}; }

Duration Instant::elapsed() const { return now().saturating_duration_since(*this); }

::core::option::Option<Duration> Instant::checked_duration_since(const Instant& earlier) const {
    auto r = Timespec::sub_timespec(inner.t, earlier.inner.t);
    // The error holds the gap in the other direction, which is discarded here;
    // SystemTime::duration_since keeps it.
    if (r.is_err()) return ::core::option::None;
    return r.value();
}

Duration Instant::saturating_duration_since(const Instant& earlier) const {
    return saturating_since(inner.t, earlier.inner.t);
}

::core::option::Option<Instant> Instant::checked_add(const Duration& d) const {
    return wrap<Instant>(inner.t.checked_add_duration(d));
}
::core::option::Option<Instant> Instant::checked_sub(const Duration& d) const {
    return wrap<Instant>(inner.t.checked_sub_duration(d));
}
Instant Instant::add(const Duration& d, const Location* loc) const {
    return wrap_or_panic<Instant>(inner.t.checked_add_duration(d), instant_add_overflow, loc);
}
Instant Instant::sub(const Duration& d, const Location* loc) const {
    return wrap_or_panic<Instant>(inner.t.checked_sub_duration(d), instant_sub_overflow, loc);
}
// The sum is complete before the assignment, so a panic in add leaves *this unchanged.
void Instant::add_assign(const Duration& d) { *this = add(d, KELM_HERE()); }
void Instant::sub_assign(const Duration& d) { *this = sub(d, KELM_HERE()); }

// ---------------------------------------------------------------- SystemTime

SystemTime SystemTime::now() { return SystemTime{{Timespec::now(CLOCK_REALTIME_ID)}}; }

::core::result::Result<Duration, SystemTimeError> SystemTime::duration_since(const SystemTime& earlier) const {
    auto r = Timespec::sub_timespec(inner.t, earlier.inner.t);
    // The error carries how far earlier lies ahead: 10 s measured against 13 s gives an error
    // holding 3 s.
    if (r.is_err()) return ::core::result::Err(SystemTimeError{r.error()});
    return r.value();
}

::core::result::Result<Duration, SystemTimeError> SystemTime::elapsed() const { return now().duration_since(*this); }

Duration SystemTime::saturating_duration_since(const SystemTime& earlier) const {
    return saturating_since(inner.t, earlier.inner.t);
}

::core::option::Option<SystemTime> SystemTime::checked_add(const Duration& d) const {
    return wrap<SystemTime>(inner.t.checked_add_duration(d));
}
::core::option::Option<SystemTime> SystemTime::checked_sub(const Duration& d) const {
    return wrap<SystemTime>(inner.t.checked_sub_duration(d));
}
SystemTime SystemTime::saturating_add(const Duration& d) const {
    // Adding a Duration can only run past the upper end, so the maximum is the one fallback
    // needed.
    return checked_add(d).value_or(SystemTime{{Timespec{__INT64_MAX__, ::core::time::NANOS_PER_SEC - 1}}});
}
SystemTime SystemTime::saturating_sub(const Duration& d) const {
    // Written as -MAX - 1 because 2^63 itself does not fit a signed 64-bit integer. Nanoseconds
    // count upwards from the second, so 0 marks the lowest point.
    return checked_sub(d).value_or(SystemTime{{Timespec{-__INT64_MAX__ - 1, 0}}});
}
SystemTime SystemTime::add(const Duration& d, const Location* loc) const {
    return wrap_or_panic<SystemTime>(inner.t.checked_add_duration(d), system_time_add_overflow, loc);
}
SystemTime SystemTime::sub(const Duration& d, const Location* loc) const {
    return wrap_or_panic<SystemTime>(inner.t.checked_sub_duration(d), system_time_sub_overflow, loc);
}
// As with Instant, a panic comes before the assignment and the old value stays.
void SystemTime::add_assign(const Duration& d) { *this = add(d, KELM_HERE()); }
void SystemTime::sub_assign(const Duration& d) { *this = sub(d, KELM_HERE()); }

}  // namespace vesk::time

namespace core::fmt {

bool Display<::vesk::time::SystemTimeError>::fmt(const void*, Formatter& f) {
    // The text leaves out the size of the gap; callers get it from duration().
    return f.write_str(Str("second time provided was later than self"));
}

}  // namespace core::fmt

namespace core::fmt {

// The public types show exactly as their platform content.
bool Debug<::vesk::time::Instant>::fmt(const void* value, Formatter& f) {
    // fmt takes an untyped pointer, so the address of inner must go to the formatter of exactly
    // that platform type; the compiler would not notice a mismatch.
    return Debug<::vesk::sys::time::unix::Instant>::fmt(&static_cast<const ::vesk::time::Instant*>(value)->inner, f);
}

bool Debug<::vesk::time::SystemTime>::fmt(const void* value, Formatter& f) {
    return Debug<::vesk::sys::time::unix::SystemTime>::fmt(
        &static_cast<const ::vesk::time::SystemTime*>(value)->inner, f);
}

}  // namespace core::fmt
