/*
 * Prints the debug form of a BorrowedBuf as its init flag, filled count and capacity. The buffer's
 * address and bytes stay out, since bytes from filled onward may be uninitialised.
 */
#include <core/io/borrowed_buf.hpp>

#include <core/fmt/builders.hpp>
#include <core/panicking.hpp>

namespace core::fmt {

bool Debug<::core::io::borrowed_buf::BorrowedBuf>::fmt(const void* value, Formatter& f) {
    auto* b = static_cast<const ::core::io::borrowed_buf::BorrowedBuf*>(value);
    // Converts the u64 field to a usize local, whose address debug_object can take.
    usize filled = b->filled;
    return f.debug_struct_field3_finish("BorrowedBuf", "init", ::core::panicking::debug_object(b->init), "filled",
                                        ::core::panicking::debug_object(filled), "capacity",
                                        ::core::panicking::debug_object(b->capacity));
}

}  // namespace core::fmt
