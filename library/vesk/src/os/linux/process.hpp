// Linux-specific parts of processes: the owned process descriptor.
#pragma once

#include <core/fmt/traits.hpp>
#include <vesk/process.hpp>
#include <vesk/sys/pal/unix/linux/pidfd.hpp>

#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux

namespace vesk::os::linux::process {

// A process descriptor that names one process even after its id is reused.
// Its operations cache nothing: a second wait after the process was reaped
// asks the kernel again.
class PidFd {
    ::vesk::sys::pal::unix::linux::pidfd::PidFd inner_;

public:
    explicit PidFd(::vesk::sys::pal::unix::linux::pidfd::PidFd p)
        : inner_(static_cast<::vesk::sys::pal::unix::linux::pidfd::PidFd&&>(p)) {}
    // Takes ownership of `fd`; -1 panics "fd != -1".
    static PidFd from_raw_fd(i32 fd) { return PidFd(::vesk::sys::pal::unix::linux::pidfd::PidFd::from_raw_fd(fd)); }

    i32 as_raw_fd() const { return inner_.as_raw_fd(); }
    const ::vesk::sys::pal::unix::linux::pidfd::PidFd& as_inner() const { return inner_; }

    ::vesk::io::Result<::core::Unit> kill() const { return inner_.kill(); }
    ::vesk::io::Result<::vesk::process::ExitStatus> wait() const;
    ::vesk::io::Result<::core::option::Option<::vesk::process::ExitStatus>> try_wait() const;
};
static_assert(sizeof(PidFd) == 4);

// Asks for a process descriptor of the child (see ChildExt::pidfd).
template <class T>
struct CommandExt;

template <>
struct CommandExt<::vesk::process::Command> {
    static ::vesk::process::Command& create_pidfd(::vesk::process::Command& c, bool on) {
        c.inner.create_pidfd(on);
        return c;
    }
};

// A child's process descriptor, when the command asked for one.
template <class T>
struct ChildExt;

template <>
struct ChildExt<::vesk::process::Child> {
    // A view of the descriptor, or Uncategorized "no pidfd was created.".
    static ::vesk::io::Result<const PidFd*> pidfd(const ::vesk::process::Child& c);
    // The descriptor, the rest of the child dropped (its pipe ends closed);
    // a child without one comes back unchanged.
    static ::core::result::Result<PidFd, ::vesk::process::Child> into_pidfd(::vesk::process::Child c);
};

}  // namespace vesk::os::linux::process

#pragma pop_macro("linux")
#pragma pop_macro("unix")
