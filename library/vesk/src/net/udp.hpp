// `vesk::net::udp`: UDP sockets over IPv4 and IPv6.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/traits.hpp>
#include <core/net/ip_addr.hpp>
#include <core/net/socket_addr.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/time.hpp>
#include <vesk/io.hpp>
#include <vesk/os/fd/owned.hpp>
#include <vesk/net/tcp.hpp>
#include <vesk/sys/net/connection/socket.hpp>

namespace vesk::net::udp {

using ::vesk::net::each_addr;

using ::core::Slice;
using ::core::SliceMut;
using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::ip_addr::Ipv6Addr;
using ::core::net::socket_addr::SocketAddr;
using ::core::option::Option;
using ::core::time::Duration;
using ::vesk::io::Error;
using ::vesk::io::Result;
using ::vesk::io::error::Unit;
using ::vesk::os::fd::owned::BorrowedFd;
using ::vesk::os::fd::owned::OwnedFd;
using ::vesk::sys::net::connection::socket::Received;
namespace sys_socket = ::vesk::sys::net::connection::socket;

// Owns one platform socket and forwards each operation to it. The socket's state lives in the
// kernel, which is why even setters and connect are const: they change no member here. Sockets
// made by try_clone share that kernel state, because both descriptors refer to one open socket.
class UdpSocket {
public:
    explicit UdpSocket(sys_socket::UdpSocket inner) : inner_(static_cast<sys_socket::UdpSocket&&>(inner)) {}
    // Wraps the descriptor in the same layers that into_fd later peels off: OwnedFd, FileDesc,
    // Socket, UdpSocket. Nothing is asked of the kernel here, so the caller must pass a descriptor
    // that really is a UDP socket.
    explicit UdpSocket(OwnedFd fd) : inner_(sys_socket::unix::Socket(::vesk::sys::fd::unix::FileDesc(static_cast<OwnedFd&&>(fd)))) {}
    // Takes ownership, so the caller must not close `fd` afterwards; -1 panics in
    // OwnedFd::from_raw_fd.
    static UdpSocket from_raw_fd(i32 fd) { return UdpSocket(OwnedFd::from_raw_fd(fd)); }

    // Binds to the first address of `addr` that can be bound.
    template <class A>
    static Result<UdpSocket> bind(const A& addr) {
        // Each attempt makes a socket of its own, so an address that fails leaves no
        // half-configured socket to the next one, and IPv4 and IPv6 addresses can be mixed.
        return each_addr<UdpSocket>(addr, [](const SocketAddr& a) -> Result<UdpSocket> {
            Result<sys_socket::UdpSocket> s = sys_socket::UdpSocket::bind_::inner(a);
            if (s.is_err()) return ::core::result::Err(static_cast<Error&&>(s.error()));
            return UdpSocket(static_cast<sys_socket::UdpSocket&&>(s.value()));
        });
    }
    // Sets the only peer that send and recv talk to: the first address of
    // `addr` that the kernel takes.
    template <class A>
    Result<Unit> connect(const A& addr) const {
        // Unlike bind, all attempts act on this one existing socket, so an address of the other
        // family than the socket's can fail where bind would succeed.
        return each_addr<Unit>(addr, [this](const SocketAddr& a) { return sys_socket::UdpSocket::connect_::inner(inner_, a); });
    }

    const sys_socket::UdpSocket& as_inner() const { return inner_; }
    i32 as_raw_fd() const { return inner_.socket().as_raw_fd(); }
    // The result does not keep the descriptor open: it must not outlive this socket.
    BorrowedFd as_fd() const { return inner_.socket().as_inner().as_fd(); }
    // Moves the descriptor out through the layers without closing it. Treat this socket as spent
    // afterwards.
    OwnedFd into_fd() { return inner_.into_socket().into_inner().into_inner(); }
    // The caller must close the returned number. The temporary OwnedFd holds -1 by the time it is
    // destroyed, so it closes nothing.
    i32 into_raw_fd() { return into_fd().into_raw_fd(); }

    // Takes one datagram per call; what does not fit in `buf` is lost, not kept for the next call.
    // A result of 0 can be an empty datagram and does not mean end of input.
    Result<usize> recv(SliceMut<u8> buf) const { return inner_.recv(buf); }
    // Leaves the datagram queued, so the next recv or peek sees the same one again.
    Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }
    Result<Received> recv_from(SliceMut<u8> buf) const { return inner_.recv_from(buf); }
    Result<Received> peek_from(SliceMut<u8> buf) const { return inner_.peek_from(buf); }
    // Needs an earlier successful connect, since no destination is given here; without a peer the
    // kernel refuses the call.
    Result<usize> send(Slice<u8> buf) const { return inner_.send(buf); }
    // Sends one datagram to the first address of `addr` that takes it.
    template <class A>
    Result<usize> send_to(Slice<u8> buf, const A& addr) const {
        // The lambda copies only the slice's pointer and length, so each attempt sends the
        // caller's same bytes.
        return each_addr<usize>(addr, [this, buf](const SocketAddr& a) { return inner_.send_to(buf, a); });
    }

    Result<SocketAddr> peer_addr() const { return inner_.peer_addr(); }
    Result<SocketAddr> local_addr() const { return inner_.socket_addr(); }
    Result<UdpSocket> try_clone() const;

    Result<Unit> set_read_timeout(Option<Duration> d) const { return inner_.set_read_timeout(d); }
    Result<Unit> set_write_timeout(Option<Duration> d) const { return inner_.set_write_timeout(d); }
    Result<Option<Duration>> read_timeout() const { return inner_.read_timeout(); }
    Result<Option<Duration>> write_timeout() const { return inner_.write_timeout(); }
    Result<Unit> set_ttl(u32 v) const { return inner_.set_ttl(v); }
    Result<u32> ttl() const { return inner_.ttl(); }
    // Must be on before sending to a broadcast address, or the kernel refuses the send.
    Result<Unit> set_broadcast(bool on) const { return inner_.set_broadcast(on); }
    Result<bool> broadcast() const { return inner_.broadcast(); }
    Result<Unit> set_multicast_loop_v4(bool on) const { return inner_.set_multicast_loop_v4(on); }
    Result<bool> multicast_loop_v4() const { return inner_.multicast_loop_v4(); }
    Result<Unit> set_multicast_ttl_v4(u32 v) const { return inner_.set_multicast_ttl_v4(v); }
    Result<u32> multicast_ttl_v4() const { return inner_.multicast_ttl_v4(); }
    Result<Unit> set_multicast_loop_v6(bool on) const { return inner_.set_multicast_loop_v6(on); }
    Result<bool> multicast_loop_v6() const { return inner_.multicast_loop_v6(); }
    // Membership is kept per group and interface, so leaving takes the same pair of arguments as
    // joining did.
    Result<Unit> join_multicast_v4(const Ipv4Addr& g, const Ipv4Addr& i) const { return inner_.join_multicast_v4(g, i); }
    Result<Unit> leave_multicast_v4(const Ipv4Addr& g, const Ipv4Addr& i) const { return inner_.leave_multicast_v4(g, i); }
    Result<Unit> join_multicast_v6(const Ipv6Addr& g, u32 i) const { return inner_.join_multicast_v6(g, i); }
    Result<Unit> leave_multicast_v6(const Ipv6Addr& g, u32 i) const { return inner_.leave_multicast_v6(g, i); }
    // Reading the pending error also clears it, so a second call gives None unless a new error
    // arrived. Such an error can stem from an earlier send that a peer answered with an ICMP
    // message.
    Result<Option<Error>> take_error() const { return inner_.take_error(); }
    // The flag belongs to the open socket, not to the descriptor, so it changes for try_clone
    // duplicates as well.
    Result<Unit> set_nonblocking(bool on) const { return inner_.set_nonblocking(on); }

private:
    sys_socket::UdpSocket inner_;
};
static_assert(sizeof(UdpSocket) == 4);

}  // namespace vesk::net::udp

// The platform form: UdpSocket { addr: A, fd: N }.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::net::udp::UdpSocket);

#pragma pop_macro("unix")
