// Display and Debug forms of the reservation error.
#include <alloc/collections/try_reserve_error.hpp>

#include <core/fmt/builder.hpp>

using ::alloc::collections::TryReserveError;

namespace {
// Sends text straight to the sink; true means the write failed, so each caller below stops at the
// first true and returns it.
inline bool write(core::fmt::Formatter& f, core::Str s) { return f.sink_vtable->write_str(f.sink, s); }
}  // namespace

bool core::fmt::Display<TryReserveError>::fmt(const void* value, Formatter& f) {
    auto* self = static_cast<const TryReserveError*>(value);
    if (write(f, "memory allocation failed")) return true;
    return write(f, self->is_capacity_overflow()
                        ? Str(" because the computed capacity exceeded the collection's maximum")
                        : Str(" because the memory allocator returned an error"));
}

// The struct form of the error and its kind.
bool core::fmt::Debug<TryReserveError>::fmt(const void* value, Formatter& f) {
    auto* self = static_cast<const TryReserveError*>(value);
    // The layout here is the {0, 0} marker and describes no request, so no numbers are printed.
    if (self->is_capacity_overflow()) return write(f, "TryReserveError { kind: CapacityOverflow }");
    if (write(f, "TryReserveError { kind: AllocError { layout: Layout { size: ")) return true;
    // A second formatter on the same sink with default options keeps the caller's width or
    // precision from altering the two numbers. A refused layout of {64, 8} ends in "size: 64,
    // align: 8 } } }".
    Formatter inner{f.sink, f.sink_vtable, {DEFAULT_OPTIONS, 0, 0}};
    if (Display<usize>::fmt(&self->layout.size, inner)) return true;
    if (write(f, ", align: ")) return true;
    if (Display<usize>::fmt(&self->layout.align, inner)) return true;
    return write(f, " } } }");
}
