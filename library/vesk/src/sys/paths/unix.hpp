// The working directory change and the ':'-separated path lists.
#pragma once

#include <core/fmt/traits.hpp>
#include <vesk/io/error.hpp>
#include <vesk/path.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::paths::unix {

// chdir; a NUL in the path is InvalidInput "file name contained an
// unexpected NUL byte".
::vesk::io::Result<::core::Unit> chdir(::core::Slice<u8> path);

// A piece of a path list contains the separator ':'.
struct JoinPathsError {};

namespace split_paths {
// One piece of a path list as a path of its own.
::vesk::path::PathBuf into_pathbuf(::core::Slice<u8> piece);
}  // namespace split_paths

}  // namespace vesk::sys::paths::unix

KELM_FMT_FORM(core::fmt::Display, ::vesk::sys::paths::unix::JoinPathsError);

#pragma pop_macro("unix")
