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
    if (r.value().is_none()) return ::core::option::Option<ExitStatus>(::core::option::None);
    return ::core::option::Option<ExitStatus>(::core::option::Some(ExitStatus{{*r.value()}}));
}

}  // namespace vesk::os::linux::process


#pragma pop_macro("linux")
#pragma pop_macro("unix")
