/*
 * Renders a format request into a new String. It walks the encoded template to add up the literal
 * bytes, allocates a block from that estimate, and lets the core writer append the output. The
 * estimate only sets the starting size.
 */
#include <alloc/fmt/format.hpp>

#include <alloc/alloc.hpp>
#include <alloc/raw_vec.hpp>
#include <core/fmt.hpp>
#include <core/panicking.hpp>

namespace alloc::fmt::format {

using ::alloc::collections::TryReserveError;

namespace {

// A doubled sum above the largest signed 64-bit value is a capacity overflow.
usize estimated_capacity(::core::fmt::Arguments args) {
    // A set low bit marks a request without placeholders, with its text length in the remaining
    // bits; there is no template to walk.
    if (args.args & 1) return args.args >> 1;
    const u8* p = args.template_;
    usize sum = 0;
    bool placeholder_first = false;
    for (;;) {
        u8 c = *p++;
        if (c == 0) break;
        if (c < 0x80) {
            sum += c;
            p += c;
        } else if (c == 0x80) {
            // Long literals carry a two-byte length, low byte first: the bytes 0x2C and 0x01 mean
            // 300.
            usize len = static_cast<usize>(p[0] | (p[1] << 8));
            sum += len;
            p += 2 + len;
        } else {
            if (sum == 0) placeholder_first = true;
            // Each of the four low bits announces an optional field after the placeholder byte;
            // skipping them all keeps p on the next item. For 0xC5 that is 4 + 2 = 6 bytes.
            p += 4 * (c & 1) + 2 * ((c >> 1) & 1) + 2 * ((c >> 2) & 1) + 2 * ((c >> 3) & 1);
        }
    }
    // A leading placeholder with 10 literal bytes gives 0, while the same 10 bytes placed before
    // it give 20.
    if (placeholder_first && sum < 16) return 0;
    if (sum > static_cast<usize>(INT64_MAX) / 2)
        ::alloc::raw_vec::handle_error(TryReserveError::capacity_overflow());
    return 2 * sum;
}

}  // namespace

::alloc::string::String format_inner(::core::fmt::Arguments args) {
    usize cap = estimated_capacity(args);
    ::alloc::string::String s;
    if (cap != 0) {
        u8* block = ::alloc::alloc::alloc_fresh({cap, 1});
        if (block == nullptr) ::alloc::raw_vec::handle_error(TryReserveError::alloc_error({cap, 1}));
        s = ::alloc::string::String::from_raw_parts(block, 0, cap);
    }
    if (::core::fmt::write(&s, &::core::fmt::write_vtable<::alloc::string::String>, args)) {
        static constexpr char msg[] = "a formatting trait implementation returned an error when the underlying stream did not";
        ::core::fmt::Error e;
        ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), sizeof msg - 1,
                                      ::core::panicking::debug_object(e), KELM_HERE());
    }
    return s;
}

}  // namespace alloc::fmt::format
