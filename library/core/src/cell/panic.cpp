// The two borrow failures of RefCell: "{}" over the refused borrow's error
// Display, at the caller's location.
#include <core/cell.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace core::cell {

void panic_already_borrowed(const Location* loc) {
    ::core::panicking::panic_fmt(::core::fmt::format_args<"{}">(BorrowMutError{}), loc);
}

void panic_already_mutably_borrowed(const Location* loc) {
    ::core::panicking::panic_fmt(::core::fmt::format_args<"{}">(BorrowError{}), loc);
}

}  // namespace core::cell
