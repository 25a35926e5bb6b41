// `vesk::thread::local::AccessError`: a thread-local was used after it was
// destroyed on this thread.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>

namespace vesk::thread::local {

struct AccessError {};

// "cannot access a Thread Local Storage value during or after destruction:
// AccessError" at the caller's location.
[[noreturn]] KELM_COLD void panic_access_error(const ::core::panic::location::Location* loc);

}  // namespace vesk::thread::local

namespace core::fmt {
// "already destroyed".
template <>
struct Display<::vesk::thread::local::AccessError> {
    static bool fmt(const void* value, Formatter& f);
};
// "AccessError".
template <>
struct Debug<::vesk::thread::local::AccessError> {
    static bool fmt(const void* value, Formatter& f);
};
}  // namespace core::fmt
