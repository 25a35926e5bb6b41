/*
 * Fetches the credentials of a connected socket's peer with one getsockopt call and copies them
 * into PeerCredentials.
 */
#include <vesk/os/unix/net/ucred.hpp>

#include <vesk/sys/net/connection/socket/unix/domain.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::os::unix::net::ucred {

namespace domain = ::vesk::sys::net::connection::socket::unix::domain;

::vesk::io::Result<PeerCredentials> peer_cred(i32 fd) {
    domain::UCred c{1, 1, 1};
    // In: the room in `c`. Out: the bytes filled, so 12 must still be 12 afterwards.
    u32 len = sizeof c;
    auto r = domain::getsockopt(fd, domain::SOL_SOCKET_, domain::SO_PEERCRED_, &c, len);
    if (r.is_err() || len != sizeof c) return ::core::result::Err(::vesk::io::Error::last_os_error());
    return PeerCredentials{c.pid, c.uid, c.gid};
}

}  // namespace vesk::os::unix::net::ucred

#pragma pop_macro("unix")
