// `vesk::os::unix::net::ucred`: the credentials of the process at the other
// end of a connected Unix-domain socket, as the kernel recorded them when
// the connection was made.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>

namespace vesk::os::unix::net::ucred {

struct PeerCredentials {
    // Always present on Linux.
    ::core::option::Option<i32> pid;
    u32 uid;
    u32 gid;
};

// getsockopt(SO_PEERCRED) on `fd`: it must succeed and fill exactly the 12
// bytes of a struct ucred, else the result is the Os error of errno.
::vesk::io::Result<PeerCredentials> peer_cred(i32 fd);

}  // namespace vesk::os::unix::net::ucred

#pragma pop_macro("unix")
