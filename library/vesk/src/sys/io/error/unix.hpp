// Platform half of the I/O error value: errno, the errno-to-kind mapping
// and the C library's message text.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/io/error.hpp>
#include <core/primitive.hpp>

namespace vesk::sys::io::error::unix {

// Maps an OS error number to its category; every number without an entry
// (negative ones included) is Uncategorized.
::core::io::error::ErrorKind decode_error_kind(i32 errnum);

// The calling thread's errno; read it right after the failed call.
i32 errno_();

// Size of the zero-filled buffer the OS message is produced into.
inline constexpr usize ERROR_STRING_BUF = 128;

// Fills `buf` with the C library's message for `errnum` and returns the
// length up to the first NUL. A negative return of the C library panics
// "strerror_r failure".
usize error_string(i32 errnum, u8 (&buf)[ERROR_STRING_BUF]);

}  // namespace vesk::sys::io::error::unix

#pragma pop_macro("unix")
