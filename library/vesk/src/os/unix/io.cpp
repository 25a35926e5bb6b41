#include <vesk/os/unix/io.hpp>

#include <core/panic/location.hpp>
#include <vesk/sys/fd/unix.hpp>
#include <vesk/sys/fs/unix/file.hpp>

namespace vesk::os::unix::io {

namespace fd = ::vesk::sys::fd::unix;
using ::core::Unit;
using ::core::result::Err;
using ::vesk::io::Error;

Result<Unit> replace_stdio_fd(BorrowedFd target, OwnedFd source) {
    if (source.as_raw_fd() == target.fd) {
        // dup2 onto itself changes nothing; closing would lose the target.
        (void)source.into_raw_fd();
        return Unit{};
    }
    return fd::dup2(source.as_raw_fd(), target.fd);  // `source` closes on return
}

namespace {

// "/dev/null" read-write: O_RDWR and O_CLOEXEC, nothing created or
// truncated; the open retries EINTR.
Result<OwnedFd> open_dev_null() {
    ::vesk::sys::fs::unix::OpenOptions opts;
    opts.read = true;
    opts.write = true;
    Result<::vesk::sys::fs::unix::File> f = ::vesk::sys::fs::unix::File::open_c("/dev/null", opts);
    if (f.is_err()) return Err(static_cast<Error&&>(f.error()));
    return f.value().into_inner().into_inner();
}

// The takeover of descriptor `target`, with `prepare` run between the
// duplication and the dup2 (the stdout flush). Every descriptor is owned
// from the moment it exists, so each failure, and a panic in `prepare`,
// closes what was opened.
template <class F>
Result<OwnedFd> take(i32 target, F&& prepare) {
    Result<OwnedFd> null = open_dev_null();
    if (null.is_err()) return null;
    Result<i32> dup = fd::dup_cloexec(target);
    if (dup.is_err()) return Err(static_cast<Error&&>(dup.error()));
    OwnedFd taken = OwnedFd::from_raw_fd(dup.value());
    Result<Unit> ready = prepare();
    if (ready.is_err()) return Err(static_cast<Error&&>(ready.error()));
    Result<Unit> replaced = replace_stdio_fd(BorrowedFd{target}, static_cast<OwnedFd&&>(null.value()));
    if (replaced.is_err()) return Err(static_cast<Error&&>(replaced.error()));
    return static_cast<OwnedFd&&>(taken);
}

}  // namespace

Result<OwnedFd> StdioExt<::vesk::io::stdio::StdinLock>::take_fd(::vesk::io::stdio::StdinLock&) {
    // Bytes already buffered stay and are read before the end of input.
    return take(0, [] { return Result<Unit>(Unit{}); });
}

Result<OwnedFd> StdioExt<::vesk::io::stdio::StdoutLock>::take_fd(::vesk::io::stdio::StdoutLock& self) {
    // The buffered bytes go to the old file description while descriptor 1
    // still refers to it.
    return take(1, [&self] { return self.cell().borrow_mut(KELM_HERE())->get_buf_writer().flush_buf(); });
}

Result<OwnedFd> StdioExt<::vesk::io::stdio::StderrLock>::take_fd(::vesk::io::stdio::StderrLock& self) {
    // Nothing is buffered; the borrow only checks that no write is running.
    return take(2, [&self] {
        (void)self.cell().borrow_mut(KELM_HERE());
        return Result<Unit>(Unit{});
    });
}

Result<OwnedFd> StdioExt<::vesk::io::stdio::Stdin>::take_fd(const ::vesk::io::stdio::Stdin& self) {
    ::vesk::io::stdio::StdinLock l = self.lock();
    return StdioExt<::vesk::io::stdio::StdinLock>::take_fd(l);
}

Result<OwnedFd> StdioExt<::vesk::io::stdio::Stdout>::take_fd(const ::vesk::io::stdio::Stdout& self) {
    ::vesk::io::stdio::StdoutLock l = self.lock();
    return StdioExt<::vesk::io::stdio::StdoutLock>::take_fd(l);
}

Result<OwnedFd> StdioExt<::vesk::io::stdio::Stderr>::take_fd(const ::vesk::io::stdio::Stderr& self) {
    ::vesk::io::stdio::StderrLock l = self.lock();
    return StdioExt<::vesk::io::stdio::StderrLock>::take_fd(l);
}

}  // namespace vesk::os::unix::io
