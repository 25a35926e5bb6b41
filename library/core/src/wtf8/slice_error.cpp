/*
 * Reports a rejected WTF-8 slice range by panicking. The caller must already have found the range
 * bad: a valid range would fall through the tests and still panic, with its end blamed.
 */
#include <core/wtf8/slice_error.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace core::wtf8 {

void slice_error_fail(const u8* bytes, usize len, usize begin, usize end) {
    using ::core::fmt::format_args;
    const auto* here = KELM_HERE();
    if (begin > len)
        ::core::panicking::panic_fmt(
            format_args<"start byte index {} is out of bounds for string of length {}">(begin, len), here);
    if (end > len)
        ::core::panicking::panic_fmt(
            format_args<"end byte index {} is out of bounds for string of length {}">(end, len), here);
    if (begin > end)
        ::core::panicking::panic_fmt(format_args<"byte range starts at {} but ends at {}">(begin, end), here);
    // Index 0 and the length are always boundaries, so only an inner begin
    // is ever blamed.
    bool begin_inside = begin > 0 && begin < len && (bytes[begin] & 0xC0) == 0x80;
    // With bytes C3 A9 and range 1..2, byte 1 is A9 and A9 & C0 is 80, so begin is blamed; with
    // range 0..1 begin is 0, so the end is blamed.
    usize blamed = begin_inside ? begin : end;
    ::core::panicking::panic_fmt(format_args<"byte index {} is not a code point boundary">(blamed), here);
}

}  // namespace core::wtf8
