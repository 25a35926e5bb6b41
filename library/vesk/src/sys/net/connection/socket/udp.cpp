/*
 * Creates, binds and connects datagram sockets and maps their options onto kernel calls made
 * through the owned Socket. Outgoing addresses are put in C form in a local that stays in scope
 * for the call; a sender's address arrives in a SockAddrBuf and is parsed back into a SocketAddr.
 * Errors from the lower layer are moved into the caller's Result type. Multicast joins and leaves
 * share two helpers that build the kernel's request structs.
 */
#include <vesk/sys/net/connection/socket.hpp>

#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <core/fmt/builders.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::net::connection::socket {

using ::core::result::Err;

namespace {

Result<Unit> mreq_v4(const Socket& s, i32 name, const Ipv4Addr& group, const Ipv4Addr& interface) {
    struct ip_mreq m {};
    memcpy(&m.imr_multiaddr, group.octets_, 4);
    memcpy(&m.imr_interface, interface.octets_, 4);
    return s.setsockopt(IPPROTO_IP, name, &m, sizeof m);
}

// Unlike the IPv4 form, the interface is an index in host byte order; 0 leaves the choice to the
// kernel.
Result<Unit> mreq_v6(const Socket& s, i32 name, const Ipv6Addr& group, u32 interface) {
    struct ipv6_mreq m {};
    memcpy(&m.ipv6mr_multiaddr, group.octets_, 16);
    m.ipv6mr_interface = interface;
    return s.setsockopt(IPPROTO_IPV6, name, &m, sizeof m);
}

// 4 + 4 and 16 + 4 bytes with no padding, since the helpers pass sizeof m as the option length.
static_assert(sizeof(struct ip_mreq) == 8 && sizeof(struct ipv6_mreq) == 20);

}  // namespace

Result<UdpSocket> UdpSocket::bind_::inner(const SocketAddr& addr) {
    Result<Socket> made = Socket::new_(family_of(addr), SOCK_DGRAM);
    if (made.is_err()) return Err(static_cast<Error&&>(made.error()));
    SocketAddrCRepr c = socket_addr_to_c(addr);
    Result<Unit> r = made.value().bind(c.as_ptr(), c.len);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));  // closes the socket
    return UdpSocket(static_cast<Socket&&>(made.value()));
}

// The address is converted once and reused by each retry. An error without an OS number counts as
// 0, which is not EINTR, so it is returned at once.
Result<Unit> UdpSocket::connect_::inner(const UdpSocket& socket, const SocketAddr& addr) {
    SocketAddrCRepr c = socket_addr_to_c(addr);
    for (;;) {
        Result<Unit> r = socket.inner_.connect(c.as_ptr(), c.len);
        if (r.is_ok() || r.error().raw_os_error().value_or(0) != EINTR) return r;
    }
}

// A datagram longer than `buf` is cut: 1500 bytes read into 512 give a len of 512.
Result<Received> UdpSocket::recv_from_with_flags(SliceMut<u8> buf, i32 flags) const {
    unix::SockAddrBuf from;
    Result<usize> n = inner_.recv_from_with_flags(buf, flags, from);
    if (n.is_err()) return Err(static_cast<Error&&>(n.error()));
    // A failure here comes after the receive, so `buf` is already written and, without MSG_PEEK,
    // the datagram has left the queue.
    Result<SocketAddr> a = from_buf(from);
    if (a.is_err()) return Err(static_cast<Error&&>(a.error()));
    return Received{n.value(), a.value()};
}

// MSG_PEEK leaves the datagram queued, so the next receive returns it again.
Result<Received> UdpSocket::peek_from(SliceMut<u8> buf) const { return recv_from_with_flags(buf, MSG_PEEK); }

Result<usize> UdpSocket::send_to(Slice<u8> buf, const SocketAddr& addr) const {
    SocketAddrCRepr c = socket_addr_to_c(addr);
    return inner_.send_to(buf, c.as_ptr(), c.len);
}

Result<SocketAddr> UdpSocket::peer_addr() const { return peer_addr_of(inner_); }

Result<SocketAddr> UdpSocket::socket_addr() const { return local_addr_of(inner_); }

Result<UdpSocket> UdpSocket::duplicate() const {
    Result<Socket> s = inner_.try_clone();
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return UdpSocket(static_cast<Socket&&>(s.value()));
}

Result<Unit> UdpSocket::set_broadcast(bool on) const { return inner_.set_flag(SOL_SOCKET, SO_BROADCAST, on); }
Result<bool> UdpSocket::broadcast() const { return inner_.flag(SOL_SOCKET, SO_BROADCAST); }
Result<Unit> UdpSocket::set_multicast_loop_v4(bool on) const {
    return inner_.set_flag(IPPROTO_IP, IP_MULTICAST_LOOP, on);
}
Result<bool> UdpSocket::multicast_loop_v4() const { return inner_.flag(IPPROTO_IP, IP_MULTICAST_LOOP); }
// No range check is made here: a value such as 300 reaches the kernel, which refuses it with
// EINVAL.
Result<Unit> UdpSocket::set_multicast_ttl_v4(u32 v) const {
    return inner_.set_u32_opt(IPPROTO_IP, IP_MULTICAST_TTL, v);
}
Result<u32> UdpSocket::multicast_ttl_v4() const { return inner_.u32_opt(IPPROTO_IP, IP_MULTICAST_TTL); }
Result<Unit> UdpSocket::set_multicast_loop_v6(bool on) const {
    return inner_.set_flag(IPPROTO_IPV6, IPV6_MULTICAST_LOOP, on);
}
Result<bool> UdpSocket::multicast_loop_v6() const { return inner_.flag(IPPROTO_IPV6, IPV6_MULTICAST_LOOP); }

Result<Unit> UdpSocket::join_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const {
    return mreq_v4(inner_, IP_ADD_MEMBERSHIP, group, interface);
}
// Pass the same group and interface as in the join, as the kernel looks the membership up by them.
Result<Unit> UdpSocket::leave_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const {
    return mreq_v4(inner_, IP_DROP_MEMBERSHIP, group, interface);
}
Result<Unit> UdpSocket::join_multicast_v6(const Ipv6Addr& group, u32 interface) const {
    return mreq_v6(inner_, IPV6_ADD_MEMBERSHIP, group, interface);
}
Result<Unit> UdpSocket::leave_multicast_v6(const Ipv6Addr& group, u32 interface) const {
    return mreq_v6(inner_, IPV6_DROP_MEMBERSHIP, group, interface);
}

}  // namespace vesk::sys::net::connection::socket

namespace core::fmt {

bool Debug<::vesk::sys::net::connection::socket::UdpSocket>::fmt(const void* value, Formatter& f) {
    const auto& s = *static_cast<const ::vesk::sys::net::connection::socket::UdpSocket*>(value);
    auto d = f.debug_struct("UdpSocket");
    ::vesk::io::Result<::core::net::socket_addr::SocketAddr> local = s.socket_addr();
    // The address is asked of the kernel at each formatting; on failure only the descriptor is
    // printed.
    if (local.is_ok()) d.field("addr", local.value());
    i32 fd = s.socket().as_raw_fd();
    return d.field("fd", fd).finish();
}

}  // namespace core::fmt

#pragma pop_macro("unix")
