// The platform UDP socket of `vesk::sys::net::connection::socket`.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/traits.hpp>
#include <core/net/ip_addr.hpp>
#include <core/net/socket_addr.hpp>
#include <vesk/sys/net/connection/socket/tcp.hpp>
#include <vesk/sys/net/connection/socket/unix.hpp>

namespace vesk::sys::net::connection::socket {

using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::ip_addr::Ipv6Addr;

// A datagram and the address it came from.
struct Received {
    // Bytes written to the caller's buffer; 0 is a valid, empty datagram.
    usize len;
    SocketAddr addr;
};

// Owns one Socket and adds datagram addressing to it. Plain recv and send go straight to the inner
// socket, while the forms with an address convert it between SocketAddr and the C layout.
class UdpSocket {
public:
    // Takes over the descriptor; neither its type nor its family is checked, so the caller must
    // hand in a datagram socket.
    explicit UdpSocket(Socket s) : inner_(static_cast<Socket&&>(s)) {}

    // A new datagram socket of the address's family, bound to it.
    struct bind_ {
        static Result<UdpSocket> inner(const SocketAddr& addr);
    };
    // Sets the default peer; an interrupted connect is issued again.
    struct connect_ {
        static Result<Unit> inner(const UdpSocket& socket, const SocketAddr& addr);
    };

    // The reference is valid only as long as this object lives and still holds its socket.
    const Socket& socket() const { return inner_; }
    // Moves the descriptor out, so this object must not be used for I/O afterwards.
    Socket into_socket() { return static_cast<Socket&&>(inner_); }

    // A result of 0 means an empty datagram, not the end of a stream.
    Result<usize> recv(SliceMut<u8> buf) const { return inner_.read(buf); }
    Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }
    Result<Received> recv_from(SliceMut<u8> buf) const { return recv_from_with_flags(buf, 0); }
    Result<Received> peek_from(SliceMut<u8> buf) const;
    // Needs a default peer set by connect_; without one the kernel refuses the send.
    Result<usize> send(Slice<u8> buf) const { return inner_.send(buf); }
    // sendto once, MSG_NOSIGNAL.
    Result<usize> send_to(Slice<u8> buf, const SocketAddr& addr) const;

    Result<SocketAddr> peer_addr() const;
    Result<SocketAddr> socket_addr() const;
    Result<UdpSocket> duplicate() const;

    // The flag selects the direction: true is the receive time-out, false the send time-out. A
    // present but zero Duration is an error; None waits without limit.
    Result<Unit> set_read_timeout(Option<Duration> d) const { return inner_.set_timeout(d, true); }
    Result<Unit> set_write_timeout(Option<Duration> d) const { return inner_.set_timeout(d, false); }
    Result<Option<Duration>> read_timeout() const { return inner_.timeout(true); }
    Result<Option<Duration>> write_timeout() const { return inner_.timeout(false); }
    // The `socket::` prefix is needed, as the bare name would find this member instead of the free
    // function.
    Result<Unit> set_ttl(u32 v) const { return socket::set_ttl(inner_, v); }
    Result<u32> ttl() const { return socket::ttl(inner_); }
    Result<Unit> set_broadcast(bool on) const;
    Result<bool> broadcast() const;
    Result<Unit> set_multicast_loop_v4(bool on) const;
    Result<bool> multicast_loop_v4() const;
    Result<Unit> set_multicast_ttl_v4(u32 v) const;
    Result<u32> multicast_ttl_v4() const;
    Result<Unit> set_multicast_loop_v6(bool on) const;
    Result<bool> multicast_loop_v6() const;
    Result<Unit> join_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const;
    Result<Unit> leave_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const;
    Result<Unit> join_multicast_v6(const Ipv6Addr& group, u32 interface) const;
    Result<Unit> leave_multicast_v6(const Ipv6Addr& group, u32 interface) const;
    // Reading the pending error also clears it in the kernel, so a second call normally finds
    // none.
    Result<Option<Error>> take_error() const { return inner_.take_error(); }
    Result<Unit> set_nonblocking(bool on) const { return inner_.set_nonblocking(on); }

private:
    // Common path of recv_from (flags 0) and peek_from (MSG_PEEK).
    Result<Received> recv_from_with_flags(SliceMut<u8> buf, i32 flags) const;
    Socket inner_;
};
// Holds only while the descriptor is the sole state; an added field breaks it.
static_assert(sizeof(UdpSocket) == 4);

}  // namespace vesk::sys::net::connection::socket

// UdpSocket { addr: A, fd: N }; an unknown address is left out.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::net::connection::socket::UdpSocket);

#pragma pop_macro("unix")
