// `core::slice::ascii::EscapeAscii`: the ASCII escapes of a byte slice, from
// both ends.
#pragma once

#include <core/ascii.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::slice::ascii {

struct EscapeAscii {
    core::option::Option<core::ascii::EscapeDefault> front;
    core::Slice<u8> rest;
    core::option::Option<core::ascii::EscapeDefault> back;

    static EscapeAscii of(core::Slice<u8> bytes) { return {core::option::None, bytes, core::option::None}; }
    core::option::Option<u8> next();
    core::option::Option<u8> next_back();
};

}  // namespace core::slice::ascii

// Pending front bytes one by one, then unescaped runs with one write_str each
// and every escape with one write_str, then the pending back bytes.
KELM_FMT_FORM(core::fmt::Display, ::core::slice::ascii::EscapeAscii);
KELM_FMT_FORM(core::fmt::Debug, ::core::slice::ascii::EscapeAscii);
