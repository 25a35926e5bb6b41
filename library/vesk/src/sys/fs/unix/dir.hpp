// `vesk::sys::fs::unix::dir::Dir`: an open directory descriptor relative to
// which files are opened.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/traits.hpp>
#include <vesk/os/fd/owned.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/fs/unix/file.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::fs::unix::dir {

class Dir {
public:
    explicit Dir(::vesk::os::fd::owned::OwnedFd fd) : fd_(static_cast<::vesk::os::fd::owned::OwnedFd&&>(fd)) {}
    // The open flags of files plus O_DIRECTORY; open64 repeated on EINTR.
    static Result<Dir> open(::vesk::path::Path path, const OpenOptions& opts);
    static Result<Dir> open_c(const char* path, const OpenOptions& opts);
    // openat64 relative to this directory, repeated on EINTR.
    Result<File> open_file(::vesk::path::Path path, const OpenOptions& opts) const;
    i32 as_raw_fd() const { return fd_.as_raw_fd(); }

private:
    ::vesk::os::fd::owned::OwnedFd fd_;
};

}  // namespace vesk::sys::fs::unix::dir

KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fs::unix::dir::Dir);

#pragma pop_macro("unix")
