#include <vesk/sys/stdio/unix.hpp>

#include <errno.h>

namespace vesk::sys::stdio::unix {

bool is_ebadf(const ::vesk::io::Error& e) {
    ::core::option::Option<i32> code = e.raw_os_error();
    return code.is_some() && *code == EBADF;
}

const Stderr STDERR{};

}  // namespace vesk::sys::stdio::unix
