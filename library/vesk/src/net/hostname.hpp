// `vesk::net::hostname::hostname`: the machine's host name, without the NUL.
#pragma once

#include <vesk/ffi/os_str.hpp>
#include <vesk/io/error.hpp>

namespace vesk::net::hostname {

// Fails with the Os error of gethostname (other than a name too long for
// the buffer, which grows the buffer), or the bare kind OutOfMemory.
::vesk::io::Result<::vesk::ffi::os_str::OsString> hostname();

}  // namespace vesk::net::hostname
