// Anonymous pipes, close-on-exec from the start.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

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

// The returned events of two descriptors polled for input.
struct Ready {
    i16 first;
    i16 second;
};

// One poll(2) of `a` and `b` for POLLIN without a time-out; EINTR comes
// back as Interrupted.
::vesk::io::Result<Ready> poll_input(i32 a, i32 b);

}  // namespace vesk::sys::pipe::unix

#pragma pop_macro("unix")
