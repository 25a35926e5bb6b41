/*
 * Changes the working directory through a NUL-terminated copy of the path, turns path-list pieces
 * into owned paths, and words the error for a piece that contains the separator.
 */
#include <vesk/sys/paths/unix.hpp>

#include <unistd.h>

#include <core/fmt/builder.hpp>
#include <vesk/sys/helpers/small_c_string.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::paths::unix {

using Res = ::vesk::io::Result<::core::Unit>;

Res chdir(::core::Slice<u8> path) {
    return ::vesk::sys::helpers::small_c_string::run_with_cstr<Res>(path, [](const char* p) -> Res {
        // The error is taken straight after the failing call, before anything else can overwrite
        // errno.
        if (::chdir(p) != 0) return ::core::result::Err(::vesk::io::Error::last_os_error());
        return ::core::Unit{};
    });
}

::vesk::path::PathBuf split_paths::into_pathbuf(::core::Slice<u8> piece) {
    return ::vesk::path::PathBuf(::alloc::vec::Vec<u8>::to_vec(piece));
}

}  // namespace vesk::sys::paths::unix

// The error type has no fields, so the object pointer is ignored and the text is fixed.
bool core::fmt::Display<::vesk::sys::paths::unix::JoinPathsError>::fmt(const void*, Formatter& f) {
    return f.write_fmt(::core::fmt::format_args<"path segment contains separator `{}`">(::core::fmt::Char(':')));
}

#pragma pop_macro("unix")
