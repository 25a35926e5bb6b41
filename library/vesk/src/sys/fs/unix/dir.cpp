/*
 * Opens directories as owned descriptors and opens files relative to them. Both routes turn the
 * options into flags before any system call, so bad options fail without touching the file system,
 * and both give the new descriptor to an owning object at once. The debug form is the one files
 * use, under another name.
 */
#include <vesk/sys/fs/unix/dir.hpp>

#include <errno.h>
#include <fcntl.h>

#include <vesk/sys/fs/unix/cvt.hpp>
#include <vesk/sys/helpers/small_c_string.hpp>

namespace vesk::sys::fs::unix::dir {

using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::os::fd::owned::OwnedFd;
using ::vesk::sys::helpers::small_c_string::run_with_cstr;

Result<Dir> Dir::open_c(const char* path, const OpenOptions& opts) {
    Result<i32> flags = opts.open_flags();
    if (flags.is_err()) return Err(static_cast<Error&&>(flags.error()));
    // O_DIRECTORY makes the kernel refuse a path that leads to anything but a directory.
    Result<int> fd = cvt::retry([&] { return ::open64(path, flags.value() | O_DIRECTORY, static_cast<mode_t>(opts.mode)); });
    if (fd.is_err()) return Err(static_cast<Error&&>(fd.error()));
    return Dir(OwnedFd::from_raw_fd(fd.value()));
}

Result<Dir> Dir::open(::vesk::path::Path path, const OpenOptions& opts) {
    return run_with_cstr<Result<Dir>>(path.as_bytes(), [&](const char* p) { return open_c(p, opts); });
}

Result<File> Dir::open_file(::vesk::path::Path path, const OpenOptions& opts) const {
    return run_with_cstr<Result<File>>(path.as_bytes(), [&](const char* p) -> Result<File> {
        Result<i32> flags = opts.open_flags();
        if (flags.is_err()) return Err(static_cast<Error&&>(flags.error()));
        // A relative p is resolved from this descriptor, not from the working directory; an
        // absolute p ignores the descriptor.
        Result<int> fd = cvt::retry([&] { return ::openat64(as_raw_fd(), p, flags.value(), static_cast<mode_t>(opts.mode)); });
        if (fd.is_err()) return Err(static_cast<Error&&>(fd.error()));
        return File(FileDesc::from_raw_fd(fd.value()));
    });
}

}  // namespace vesk::sys::fs::unix::dir

bool core::fmt::Debug<::vesk::sys::fs::unix::dir::Dir>::fmt(const void* value, Formatter& f) {
    return ::vesk::sys::fs::unix::debug_path_fd(static_cast<const ::vesk::sys::fs::unix::dir::Dir*>(value)->as_raw_fd(),
                                                f, "Dir");
}
