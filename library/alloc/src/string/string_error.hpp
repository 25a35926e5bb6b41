// StringError: the boxed `core::error::Error` that a message text becomes.
//
// The box holds exactly one StringError record (the message String); its
// dispatch table is STRING_ERROR_VTABLE. Debug shows the message quoted,
// Display pads it; there is no source or cause, and the description is the
// fixed deprecation text.
#pragma once

#include <alloc/borrow.hpp>
#include <alloc/boxed.hpp>
#include <alloc/string.hpp>
#include <core/any.hpp>
#include <core/error.hpp>

namespace alloc::string::string_error {

struct StringError {
    ::alloc::string::String message;
};

// The fixed type identity of StringError.
inline constexpr core::any::TypeId TYPE_ID_STRING_ERROR{(static_cast<u128>(0x6b656c6d00000101) << 64) | 0x7365};

extern const core::error::ErrorVTable STRING_ERROR_VTABLE;

using BoxDynError = ::alloc::boxed::BoxDyn<core::error::ErrorVTable>;

// Boxes the String as is; a refused allocation goes to the
// allocation-failure handler with the record's layout.
BoxDynError from_string(::alloc::string::String message);
// Copies the text into an exact-size String first.
BoxDynError from_str(core::Str message);
// An Owned String moves in, a Borrowed text is copied.
BoxDynError from_cow(::alloc::borrow::Cow<core::Str> message);

}  // namespace alloc::string::string_error

// The Debug form of a boxed error: its own Debug operation, through its table.
template <>
struct core::fmt::Debug<::alloc::string::string_error::BoxDynError> {
    static bool fmt(const void* value, Formatter& f);
};
