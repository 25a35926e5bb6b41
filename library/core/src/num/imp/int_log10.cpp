/*
 * Raises the panic for an integer logarithm whose argument is not positive, passing on the
 * caller's location so the report points there.
 */
#include <core/num/imp/int_log10.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace core::num::imp::int_log10 {

void panic_for_nonpositive_argument(const ::core::panic::location::Location* loc) {
    ::core::panicking::panic_fmt(::core::fmt::format_args<"argument of integer logarithm must be positive">(), loc);
}

}  // namespace core::num::imp::int_log10
