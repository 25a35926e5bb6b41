// `vesk::os::unix::io`: descriptor operations on the standard streams.
//
// `StdioExt<H>::take_fd` moves a standard stream's file description out to
// the caller as a new owned descriptor (3 or above, close-on-exec) and
// points the stream's descriptor (0, 1 or 2) at "/dev/null", so later
// output through the stream is discarded and later input ends once the
// stdin buffer is drained. Standard output's buffered bytes reach the old
// file description first. On failure every descriptor opened on the way is
// closed again and the stream's descriptor is unchanged.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/os/fd/owned.hpp>

namespace vesk::os::unix::io {

using ::vesk::io::Result;
using ::vesk::os::fd::owned::BorrowedFd;
using ::vesk::os::fd::owned::OwnedFd;

// Points `target` at `source`'s file description (dup2) and closes
// `source` in every case, except when `source` already is `target`: then
// nothing happens and the descriptor stays open.
Result<::core::Unit> replace_stdio_fd(BorrowedFd target, OwnedFd source);

template <class H>
struct StdioExt;

// The lock versions work under the lock the caller holds.
template <>
struct StdioExt<::vesk::io::stdio::StdinLock> {
    static Result<OwnedFd> take_fd(::vesk::io::stdio::StdinLock& self);
};
template <>
struct StdioExt<::vesk::io::stdio::StdoutLock> {
    static Result<OwnedFd> take_fd(::vesk::io::stdio::StdoutLock& self);
};
template <>
struct StdioExt<::vesk::io::stdio::StderrLock> {
    static Result<OwnedFd> take_fd(::vesk::io::stdio::StderrLock& self);
};

// The handle versions hold the stream's lock for the whole takeover.
template <>
struct StdioExt<::vesk::io::stdio::Stdin> {
    static Result<OwnedFd> take_fd(const ::vesk::io::stdio::Stdin& self);
};
template <>
struct StdioExt<::vesk::io::stdio::Stdout> {
    static Result<OwnedFd> take_fd(const ::vesk::io::stdio::Stdout& self);
};
template <>
struct StdioExt<::vesk::io::stdio::Stderr> {
    static Result<OwnedFd> take_fd(const ::vesk::io::stdio::Stderr& self);
};

}  // namespace vesk::os::unix::io

#pragma pop_macro("unix")
