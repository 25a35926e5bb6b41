// The -1-and-errno convention of the C library as result values, once with
// and once without repeating calls interrupted by a signal.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <errno.h>

#include <core/primitive.hpp>
#include <vesk/io/error.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::fs::unix::cvt {

inline ::vesk::io::Result<::core::Unit> unit(int r) {
    if (r == -1) return ::core::result::Err(::vesk::io::Error::last_os_error());
    return ::core::Unit{};
}

// Calls f until it returns something other than -1 with EINTR.
template <class F>
::vesk::io::Result<int> retry(F f) {
    for (;;) {
        int r = f();
        if (r != -1) return r;
        if (errno != EINTR) return ::core::result::Err(::vesk::io::Error::last_os_error());
    }
}

template <class F>
::vesk::io::Result<::core::Unit> retry_unit(F f) {
    ::vesk::io::Result<int> r = retry(f);
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    return ::core::Unit{};
}

// "/proc/self/fd/N" for a descriptor, NUL-terminated, into `out`.
void proc_fd_path(i32 fd, char (&out)[32]);

}  // namespace vesk::sys::fs::unix::cvt

#pragma pop_macro("unix")
