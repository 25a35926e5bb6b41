/*
 * Raises the panic for a thread-local used too late and supplies the Display and Debug text of its
 * error type.
 */
#include <vesk/thread/local.hpp>

#include <core/fmt/builders.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/rt.hpp>
#include <core/panicking.hpp>

namespace vesk::thread::local {

void panic_access_error(const ::core::panic::location::Location* loc) {
    // The error has no fields; it is formatted through Debug, which puts its type name at the end
    // of the message.
    AccessError e;
    ::core::panicking::panic_fmt(
        ::core::fmt::format_args<"cannot access a Thread Local Storage value during or after destruction: {:?}">(e),
        loc);
}

}  // namespace vesk::thread::local

namespace core::fmt {

bool Display<::vesk::thread::local::AccessError>::fmt(const void*, Formatter& f) {
    Str text("already destroyed");
    return Display<Str>::fmt(&text, f);
}

bool Debug<::vesk::thread::local::AccessError>::fmt(const void*, Formatter& f) {
    return f.debug_struct("AccessError").finish();
}

}  // namespace core::fmt
