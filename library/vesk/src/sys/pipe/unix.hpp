// Anonymous pipes, close-on-exec from the start.
#pragma once

#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/fd/unix.hpp>

namespace vesk::sys::pipe::unix {

struct Pipe {
    ::vesk::sys::fd::unix::FileDesc read;
    ::vesk::sys::fd::unix::FileDesc write;
};

// pipe2(O_CLOEXEC): the read end, then the write end.
::vesk::io::Result<Pipe> pipe();

}  // namespace vesk::sys::pipe::unix
