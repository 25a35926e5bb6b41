/*
 * Writes the Debug forms of ranges, such as 3..7 for start 3 and end 7.
 */
#include <core/ops/range.hpp>

#include <core/fmt/rt.hpp>

namespace core::fmt {

bool Debug<::core::ops::range::Range<usize>>::fmt(const void* value, Formatter& f) {
    const auto& r = *static_cast<const ::core::ops::range::Range<usize>*>(value);
    // A true result means failure, so || stops at the first write that fails.
    return Debug<usize>::fmt(&r.start, f) || f.write_str(Str("..")) || Debug<usize>::fmt(&r.end, f);
}

bool Debug<::core::ops::range::RangeFull>::fmt(const void*, Formatter& f) { return f.write_str(Str("..")); }

}  // namespace core::fmt
