/*
 * Writes fixed texts for a failed try-lock and for both condition variables; none of these
 * formatters reads the object it is given.
 */
#include <vesk/sync/nonpoison.hpp>

#include <core/fmt/builders.hpp>
#include <core/fmt/rt.hpp>
#include <vesk/sync/nonpoison/condvar.hpp>

namespace core::fmt {

bool Display<::vesk::sync::nonpoison::WouldBlock>::fmt(const void*, Formatter& f) {
    Str text("try_lock failed because the operation would block");
    return Display<Str>::fmt(&text, f);
}

bool Debug<::vesk::sync::nonpoison::WouldBlock>::fmt(const void*, Formatter& f) {
    Str text("WouldBlock");
    return Debug<Str>::fmt(&text, f);
}

bool Debug<::vesk::sync::nonpoison::condvar::Condvar>::fmt(const void*, Formatter& f) {
    return f.debug_struct("Condvar").finish_non_exhaustive();
}

bool Debug<::vesk::sync::poison::condvar::Condvar>::fmt(const void* v, Formatter& f) {
    // Passing a pointer to the other family's type works because the callee ignores it; reading
    // fields there would break this.
    return Debug<::vesk::sync::nonpoison::condvar::Condvar>::fmt(v, f);
}

}  // namespace core::fmt
