// `core::str::error::Utf8Error`: where and how a byte string stops being
// valid UTF-8.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::str::error {

struct Utf8Error {
    // Leading bytes that are valid UTF-8; the offending sequence starts here.
    u64 valid_prefix_len;
    // 1 to 3 bytes of invalid sequence, or none when the input ends inside a
    // sequence that more input could complete.
    core::option::Option<u8> invalid_len;

    u64 valid_up_to() const { return valid_prefix_len; }
};
static_assert(sizeof(Utf8Error) == 16);

// A text that is neither "true" nor "false".
struct ParseBoolError {};

}  // namespace core::str::error

// "invalid utf-8 sequence of {} bytes from index {}" or "incomplete utf-8
// byte sequence from index {}", written straight into the sink: the
// caller's width, fill and precision do not apply.
template <>
struct core::fmt::Display<::core::str::error::Utf8Error> {
    static bool fmt(const void* value, Formatter& f);
};

KELM_FMT_FORM(core::fmt::Display, ::core::str::error::ParseBoolError);
