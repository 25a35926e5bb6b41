// The failures of `Option::unwrap` and `Option::expect`.
#include <core/option.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace core::option {

void unwrap_failed(const ::core::panic::location::Location* loc) {
    ::core::panicking::panic("called `Option::unwrap()` on a `None` value", loc);
}

void expect_failed(const u8* text, usize len, const ::core::panic::location::Location* loc) {
    ::core::panicking::panic_fmt(::core::fmt::format_args<"{}">(Str(text, len)), loc);
}

}  // namespace core::option

#include <core/cell.hpp>

namespace core::option {

// Pairing of optional cell references, as the byte readers use it.
using CellRef = const ::core::cell::Cell<u8>*;
template Option<std::pair<CellRef, CellRef>> Option<CellRef>::zip(const Option<CellRef>&) const;
template Option<std::pair<std::pair<CellRef, CellRef>, CellRef>> Option<std::pair<CellRef, CellRef>>::zip(
    const Option<CellRef>&) const;

}  // namespace core::option
