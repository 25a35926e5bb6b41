// The two C calls behind the machine's host name, with raw results.
#pragma once

#include <core/primitive.hpp>

namespace vesk::sys::net::hostname {

// sysconf(_SC_HOST_NAME_MAX): the limit, or -1 when none is known.
i64 host_name_max();

// gethostname(buf, len): 0, or the errno of the failure.
i32 gethostname(u8* buf, usize len);

}  // namespace vesk::sys::net::hostname
