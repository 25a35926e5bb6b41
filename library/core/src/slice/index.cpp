#include <core/slice/index.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace core::slice::index {

void slice_index_fail(usize start, usize end, usize len, const ::core::panic::location::Location* loc) {
    using ::core::fmt::format_args;
    using ::core::panicking::panic_fmt;
    if (start > len) panic_fmt(format_args<"range start index {} out of range for slice of length {}">(start, len), loc);
    if (start > end && end <= len) panic_fmt(format_args<"slice index starts at {} but ends at {}">(start, end), loc);
    // end > len, and the fall-back for arguments that break no rule.
    panic_fmt(format_args<"range end index {} out of range for slice of length {}">(end, len), loc);
}

}  // namespace core::slice::index
