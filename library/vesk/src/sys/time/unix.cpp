/*
 * Debug output for the two platform time points: both forms pass their Timespec to one helper, so
 * they differ only in the struct name printed.
 */
#include <vesk/sys/time/unix.hpp>

#include <core/fmt/builders.hpp>

namespace core::fmt {

namespace {
bool timespec_struct(Formatter& f, Str name, const ::vesk::sys::pal::unix::time::Timespec& t) {
    return f.debug_struct(name).field(Str("tv_sec"), t.tv_sec).field(Str("tv_nsec"), t.tv_nsec).finish();
}
}  // namespace

// The value arrives type-erased and the cast is unchecked, so it must point at an Instant.
bool Debug<::vesk::sys::time::unix::Instant>::fmt(const void* value, Formatter& f) {
    return timespec_struct(f, Str("Instant"), static_cast<const ::vesk::sys::time::unix::Instant*>(value)->t);
}

bool Debug<::vesk::sys::time::unix::SystemTime>::fmt(const void* value, Formatter& f) {
    return timespec_struct(f, Str("SystemTime"), static_cast<const ::vesk::sys::time::unix::SystemTime*>(value)->t);
}

}  // namespace core::fmt
