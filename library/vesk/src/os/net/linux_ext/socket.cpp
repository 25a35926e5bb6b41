/*
 * Switches SO_PASSCRED on and off and reads it back for Unix-domain streams and datagram sockets.
 * Both specializations issue the same socket-level option on the inner socket, so a change to one
 * normally belongs in the other too.
 */
#include <vesk/os/net/linux_ext/socket.hpp>

#include <vesk/sys/net/connection/socket/unix/domain.hpp>

#pragma push_macro("unix")
#undef unix
#pragma push_macro("linux")
#undef linux

namespace vesk::os::net::linux_ext::socket {

namespace domain = ::vesk::sys::net::connection::socket::unix::domain;
using ::vesk::os::unix::net::datagram::UnixDatagram;
using ::vesk::os::unix::net::stream::UnixStream;

::vesk::io::Result<::core::Unit> UnixSocketExt<UnixStream>::set_passcred(const S& self, bool on) {
    // The option affects what this socket receives, so the receiving end has to set it, not the
    // sender.
    return self.as_inner().set_flag(domain::SOL_SOCKET_, domain::SO_PASSCRED_, on);
}
::vesk::io::Result<bool> UnixSocketExt<UnixStream>::passcred(const S& self) {
    return self.as_inner().flag(domain::SOL_SOCKET_, domain::SO_PASSCRED_);
}

::vesk::io::Result<::core::Unit> UnixSocketExt<UnixDatagram>::set_passcred(const S& self, bool on) {
    return self.as_inner().set_flag(domain::SOL_SOCKET_, domain::SO_PASSCRED_, on);
}
::vesk::io::Result<bool> UnixSocketExt<UnixDatagram>::passcred(const S& self) {
    return self.as_inner().flag(domain::SOL_SOCKET_, domain::SO_PASSCRED_);
}

}  // namespace vesk::os::net::linux_ext::socket

#pragma pop_macro("linux")
#pragma pop_macro("unix")
