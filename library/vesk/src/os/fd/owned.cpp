/*
 * Carries out the ownership rule for descriptors: a number is closed by exactly one owner, and -1
 * marks an owner that has given its number away. Raw numbers enter through checked constructors
 * that panic on -1, and closing goes through close_raw. Duplicates become owned as soon as the
 * kernel returns them.
 */
#include <vesk/os/fd/owned.hpp>

#include <core/fmt/rt.hpp>
#include <core/panicking.hpp>
#include <vesk/sys/fd/unix.hpp>

namespace vesk::os::fd::owned {

namespace {
[[noreturn]] KELM_COLD void minus_one(const ::core::panic::location::Location* loc) {
    // The length passed on leaves out the terminating NUL: sizeof is 9, the message has 8 bytes.
    static constexpr char msg[] = "fd != -1";
    ::core::option::expect_failed(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, loc);
}
}  // namespace

OwnedFd OwnedFd::from_raw_fd(i32 fd) {
    if (fd == -1) minus_one(KELM_HERE());
    return OwnedFd(fd);
}

OwnedFd& OwnedFd::operator=(OwnedFd&& o) {
    // Without this test, self-assignment would close the descriptor and then overwrite its number
    // with -1.
    if (this != &o) {
        if (fd_ != -1) close_raw(fd_);
        fd_ = o.fd_;
        // The source must forget the number, or its destructor would close it a second time.
        o.fd_ = -1;
    }
    return *this;
}

void OwnedFd::close_raw(i32 fd) { ::vesk::sys::fd::unix::close_fd(fd); }

::vesk::io::Result<OwnedFd> OwnedFd::try_clone() const { return BorrowedFd{fd_}.try_clone_to_owned(); }

BorrowedFd BorrowedFd::borrow_raw(i32 fd) {
    if (fd == -1) minus_one(KELM_HERE());
    return BorrowedFd{fd};
}

::vesk::io::Result<OwnedFd> BorrowedFd::try_clone_to_owned() const {
    ::vesk::io::Result<i32> r = ::vesk::sys::fd::unix::dup_cloexec(fd);
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    return OwnedFd::from_raw_fd(r.value());
}

}  // namespace vesk::os::fd::owned

namespace core::fmt {

bool Debug<::vesk::os::fd::owned::OwnedFd>::fmt(const void* value, Formatter& f) {
    i32 fd = static_cast<const ::vesk::os::fd::owned::OwnedFd*>(value)->as_raw_fd();
    return f.debug_struct_field1_finish("OwnedFd", "fd", ::core::panicking::debug_object(fd));
}

bool Debug<::vesk::os::fd::owned::BorrowedFd>::fmt(const void* value, Formatter& f) {
    i32 fd = static_cast<const ::vesk::os::fd::owned::BorrowedFd*>(value)->fd;
    return f.debug_struct_field1_finish("BorrowedFd", "fd", ::core::panicking::debug_object(fd));
}

}  // namespace core::fmt
