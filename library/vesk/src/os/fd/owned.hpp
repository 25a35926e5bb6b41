// Owned and borrowed file descriptors.
//
// Both hold one descriptor number that is never -1: -1 is how an absent
// descriptor is stored wherever an optional one is kept.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>

namespace vesk::os::fd::owned {

// A descriptor that the value owns and closes once when destroyed.
class OwnedFd {
public:
    // Takes ownership of `fd`; -1 panics "fd != -1".
    static OwnedFd from_raw_fd(i32 fd);
    OwnedFd(OwnedFd&& o) : fd_(o.fd_) { o.fd_ = -1; }
    OwnedFd& operator=(OwnedFd&& o);
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd_ != -1) close_raw(fd_);
    }

    i32 as_raw_fd() const { return fd_; }
    // Gives up ownership without closing.
    i32 into_raw_fd() {
        i32 fd = fd_;
        fd_ = -1;
        return fd;
    }
    // A close-on-exec duplicate numbered 3 or above.
    ::vesk::io::Result<OwnedFd> try_clone() const;

private:
    explicit OwnedFd(i32 fd) : fd_(fd) {}
    static void close_raw(i32 fd);
    i32 fd_;
};
static_assert(sizeof(OwnedFd) == 4);

// A descriptor number valid while its owner lives; never closes.
struct BorrowedFd {
    i32 fd;

    // Precondition: `fd` is open for the borrow's lifetime; -1 panics.
    static BorrowedFd borrow_raw(i32 fd);
    i32 as_raw_fd() const { return fd; }
    ::vesk::io::Result<OwnedFd> try_clone_to_owned() const;
};
static_assert(sizeof(BorrowedFd) == 4);

}  // namespace vesk::os::fd::owned

// OwnedFd { fd: N } and BorrowedFd { fd: N }.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::os::fd::owned::OwnedFd);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::os::fd::owned::BorrowedFd);
