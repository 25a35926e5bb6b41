#include <vesk/sys/pipe/unix.hpp>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vesk::sys::pipe::unix {

using ::vesk::sys::fd::unix::FileDesc;

::vesk::io::Result<Pipe> pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == -1) return ::core::result::Err(::vesk::io::Error::last_os_error());
    // If the second check panics, the first end is already owned and is
    // closed while the panic unwinds.
    FileDesc r = FileDesc::from_raw_fd(fds[0]);
    FileDesc w = FileDesc::from_raw_fd(fds[1]);
    return Pipe{static_cast<FileDesc&&>(r), static_cast<FileDesc&&>(w)};
}

::vesk::io::Result<Ready> poll_input(i32 a, i32 b) {
    struct pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(fds, 2, -1) == -1) return ::core::result::Err(::vesk::io::Error::last_os_error());
    return Ready{fds[0].revents, fds[1].revents};
}

}  // namespace vesk::sys::pipe::unix
