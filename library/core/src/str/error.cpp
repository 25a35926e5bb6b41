/*
 * Writes the messages of the text conversion errors, passing on the bool of the write, and picks
 * the UTF-8 wording by whether an invalid length is present.
 */
#include <core/str/error.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>

using ::core::str::error::Utf8Error;

bool core::fmt::Display<Utf8Error>::fmt(const void* value, Formatter& f) {
    auto* e = static_cast<const Utf8Error*>(value);
    usize at = e->valid_prefix_len;
    if (e->invalid_len.is_some()) {
        u8 n = *e->invalid_len;
        return write(f.sink, f.sink_vtable,
                     format_args<"invalid utf-8 sequence of {} bytes from index {}">(n, at));
    }
    return write(f.sink, f.sink_vtable, format_args<"incomplete utf-8 byte sequence from index {}">(at));
}

bool core::fmt::Display<::core::str::error::ParseBoolError>::fmt(const void*, Formatter& f) {
    // Going through pad applies the caller's width and precision.
    return f.pad("provided string was not `true` or `false`");
}
