// `vesk::os::net::linux_ext::socket::UnixSocketExt`: SO_PASSCRED on
// Unix-domain stream and datagram sockets. While it is on, every message
// received carries the sender's credentials as an SCM_CREDENTIALS control
// message.
#pragma once

// `unix` and `linux` name namespaces; GNU mode predefines them as macros.
#pragma push_macro("unix")
#undef unix
#pragma push_macro("linux")
#undef linux

#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/os/unix/net/datagram.hpp>
#include <vesk/os/unix/net/stream.hpp>

namespace vesk::os::net::linux_ext::socket {

template <class S>
struct UnixSocketExt;

template <>
struct UnixSocketExt<::vesk::os::unix::net::stream::UnixStream> {
    using S = ::vesk::os::unix::net::stream::UnixStream;
    static ::vesk::io::Result<::core::Unit> set_passcred(const S& self, bool on);
    static ::vesk::io::Result<bool> passcred(const S& self);
};

template <>
struct UnixSocketExt<::vesk::os::unix::net::datagram::UnixDatagram> {
    using S = ::vesk::os::unix::net::datagram::UnixDatagram;
    static ::vesk::io::Result<::core::Unit> set_passcred(const S& self, bool on);
    static ::vesk::io::Result<bool> passcred(const S& self);
};

}  // namespace vesk::os::net::linux_ext::socket

#pragma pop_macro("linux")
#pragma pop_macro("unix")
