/*
 * Waits on processes through a pidfd and hands out the pidfd stored in a child. Waiting forwards
 * to the platform descriptor and wraps the raw status in ExitStatus. A child's descriptor can be
 * viewed in place or moved out, and both paths first check that one exists.
 */
#include <vesk/os/linux/process.hpp>

#pragma push_macro("unix")
#pragma push_macro("linux")
#undef unix
#undef linux

namespace vesk::os::linux::process {

using ::vesk::process::ExitStatus;

::vesk::io::Result<ExitStatus> PidFd::wait() const {
    auto r = inner_.wait();
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    return ExitStatus{{r.value()}};
}

::vesk::io::Result<::core::option::Option<ExitStatus>> PidFd::try_wait() const {
    auto r = inner_.try_wait();
    if (r.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(r.error()));
    // None is a success, not an error: the process has not exited yet.
    if (r.value().is_none()) return ::core::option::Option<ExitStatus>(::core::option::None);
    return ::core::option::Option<ExitStatus>(::core::option::Some(ExitStatus{{*r.value()}}));
}

namespace {
constexpr ::vesk::io::error::StaticErrorMessage NO_PIDFD = KELM_IO_CONST_ERROR(Uncategorized, "no pidfd was created.");
}  // namespace

// The child keeps the platform descriptor; the public one has the same
// single member, so a view of one is a view of the other.
static_assert(sizeof(PidFd) == sizeof(::vesk::sys::pal::unix::linux::pidfd::PidFd) && __is_standard_layout(PidFd));

::vesk::io::Result<const PidFd*> ChildExt<::vesk::process::Child>::pidfd(const ::vesk::process::Child& c) {
    if (!c.handle.has_pidfd()) return ::core::result::Err(::vesk::io::Error::from_static(&NO_PIDFD));
    // Points into the child itself, so the view is valid only while `c` lives and keeps its
    // descriptor.
    return reinterpret_cast<const PidFd*>(&c.handle.pidfd());
}

::core::result::Result<PidFd, ::vesk::process::Child> ChildExt<::vesk::process::Child>::into_pidfd(
    ::vesk::process::Child c) {
    // The child was taken by value, so it travels back inside the error and the caller can still
    // wait on it.
    if (!c.handle.has_pidfd()) return ::core::result::Err(static_cast<::vesk::process::Child&&>(c));
    return PidFd(c.handle.take_pidfd());
}

}  // namespace vesk::os::linux::process


#pragma pop_macro("linux")
#pragma pop_macro("unix")
