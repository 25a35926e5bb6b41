/*
 * Turns an inclusive range into checked exclusive bounds, and picks the panic message for bounds
 * that break a rule.
 */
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

::core::ops::range::Range<usize> range(::core::ops::range::RangeInclusive<usize> r, usize len) {
    usize end;
    if (!r.exhausted) {
        // Rejecting r.end == len also keeps the + 1 below from overflowing. With len 4, 1..=3
        // becomes {1, 4}.
        if (r.end >= len) slice_index_fail(0, r.end, len, KELM_HERE());
        end = r.end + 1;
    } else {
        if (r.end > len) slice_index_fail(0, r.end, len, KELM_HERE());
        // An exhausted range gets no + 1, so 3..=3 once used up gives the empty {3, 3}.
        end = r.end;
    }
    // Equality passes: 4..=3 over length 4 is the empty {4, 4}.
    if (r.start > end) slice_index_fail(r.start, end, len, KELM_HERE());
    return {r.start, end};
}

}  // namespace core::slice::index
