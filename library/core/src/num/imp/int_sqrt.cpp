/*
 * Raises the panic for an integer square root of a negative argument, reported at the location the
 * caller passes in, not at this function.
 */
#include <core/num/imp/int_sqrt.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace core::num::imp::int_sqrt {

void panic_for_negative_argument(const ::core::panic::location::Location* loc) {
    ::core::panicking::panic_fmt(::core::fmt::format_args<"argument of integer square root cannot be negative">(),
                                 loc);
}

}  // namespace core::num::imp::int_sqrt
