// Making a path absolute lexically: against the working directory, without
// resolving links or "..".
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <vesk/io/error.hpp>
#include <vesk/path.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::path::unix {

// Keeps a trailing '/', exactly two leading slashes and ".."; drops "."
// pieces and repeated separators. The empty path gives the working
// directory.
::vesk::io::Result<::vesk::path::PathBuf> absolute(::vesk::path::Path p);

// getcwd into a buffer grown until the directory fits.
::vesk::io::Result<::vesk::path::PathBuf> current_dir();

}  // namespace vesk::sys::path::unix

#pragma pop_macro("unix")
