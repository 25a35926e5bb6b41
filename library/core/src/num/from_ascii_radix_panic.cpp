/*
 * Formats the rejected radix into the panic message and reports it at the location the caller
 * passes in.
 */
#include <core/num/from_ascii_radix_panic.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace core::num {

void from_ascii_radix_panic(u32 radix, const ::core::panic::location::Location* loc) {
    ::core::panicking::panic_fmt(
        ::core::fmt::format_args<"from_ascii_radix: radix must lie in the range `[2, 36]` - found {}">(radix), loc);
}

}  // namespace core::num
