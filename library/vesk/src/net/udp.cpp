/*
 * Duplicates a UDP socket and prints one for debugging, in both cases by handing the work to the
 * platform socket inside it.
 */
#include <vesk/net/udp.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::net::udp {

using ::core::result::Err;

Result<UdpSocket> UdpSocket::try_clone() const {
    Result<sys_socket::UdpSocket> s = inner_.duplicate();
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return UdpSocket(static_cast<sys_socket::UdpSocket&&>(s.value()));
}

}  // namespace vesk::net::udp

namespace core::fmt {

bool Debug<::vesk::net::udp::UdpSocket>::fmt(const void* value, Formatter& f) {
    // The wrapper adds no layer of its own, so the output is the inner socket's form.
    return Debug<::vesk::sys::net::connection::socket::UdpSocket>::fmt(
        &static_cast<const ::vesk::net::udp::UdpSocket*>(value)->as_inner(), f);
}

}  // namespace core::fmt

#pragma pop_macro("unix")
