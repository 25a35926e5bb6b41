// The process's environment as the backtrace printer needs it: the
// executable's path and the working directory.
#pragma once

#include <vesk/io/error.hpp>
#include <vesk/path.hpp>

namespace vesk::env {

// The path of the running executable, from "/proc/self/exe"; when that is
// missing the error is NotFound "no /proc/self/exe available. Is /proc
// mounted?".
::vesk::io::Result<::vesk::path::PathBuf> current_exe();

// The working directory.
::vesk::io::Result<::vesk::path::PathBuf> current_dir();

}  // namespace vesk::env
