/*
 * Implements the datagram socket as a thin owner of one Socket: creation wraps a fresh descriptor,
 * and the other calls pass it to the shared address and control-message helpers. Receives that
 * report a sender have two steps, first the kernel call and then the check of the address it
 * filled in, and either can fail. The methods are const because they change kernel state, not the
 * object. Errors are moved out of the inner result and returned unchanged.
 */
#include <vesk/os/unix/net/datagram.hpp>

#include <vesk/sys/net/connection/socket/unix/domain.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::os::unix::net::datagram {

using ::core::result::Err;
using ::vesk::io::Error;
namespace addr = ::vesk::os::unix::net::addr;
namespace ancillary = ::vesk::os::unix::net::ancillary;
namespace domain = ::vesk::sys::net::connection::socket::unix::domain;
using ::vesk::sys::net::connection::socket::unix::SockAddrBuf;

Result<UnixDatagram> UnixDatagram::unbound() {
    auto s = Socket::new_(domain::AF_UNIX_, domain::SOCK_DGRAM_);
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return UnixDatagram(static_cast<Socket&&>(s.value()));
}

Result<UnixDatagram> UnixDatagram::bind_addr(const SocketAddr& address) {
    auto s = addr::bound_socket(domain::SOCK_DGRAM_, address);
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return UnixDatagram(static_cast<Socket&&>(s.value()));
}

Result<DatagramPair> UnixDatagram::pair() {
    auto p = Socket::new_pair(domain::AF_UNIX_, domain::SOCK_DGRAM_);
    if (p.is_err()) return Err(static_cast<Error&&>(p.error()));
    // Each end is moved into its own UnixDatagram, so the two descriptors are closed independently
    // of each other.
    return DatagramPair{UnixDatagram(static_cast<Socket&&>(p.value().first)),
                        UnixDatagram(static_cast<Socket&&>(p.value().second))};
}

Result<Unit> UnixDatagram::connect_addr(const SocketAddr& address) const {
    return inner_.connect(&address.raw(), address.len());
}

Result<SocketAddr> UnixDatagram::local_addr() const { return addr::local_addr_of(inner_); }
Result<SocketAddr> UnixDatagram::peer_addr() const { return addr::peer_addr_of(inner_); }

namespace {

// Shared by recv_from and peek_from, which differ only in the flags.
Result<RecvFrom> recv_from_with(const Socket& s, SliceMut<u8> buf, i32 flags) {
    SockAddrBuf from{};
    auto n = s.recv_from_with_flags(buf, flags, from);
    if (n.is_err()) return Err(static_cast<Error&&>(n.error()));
    auto a = SocketAddr::from_storage(from);
    // The byte count is lost when the sender address is refused, although the kernel call
    // succeeded. With flags 0 the datagram has by then left the queue; with MSG_PEEK it is still
    // there.
    if (a.is_err()) return Err(static_cast<Error&&>(a.error()));
    return RecvFrom{n.value(), a.value()};
}

}  // namespace

Result<RecvFrom> UnixDatagram::recv_from(SliceMut<u8> buf) const { return recv_from_with(inner_, buf, 0); }
Result<RecvFrom> UnixDatagram::peek_from(SliceMut<u8> buf) const {
    // MSG_PEEK leaves the datagram queued, so the next receive returns it again.
    return recv_from_with(inner_, buf, domain::MSG_PEEK_);
}

Result<RecvAncillaryFrom> UnixDatagram::recv_vectored_with_ancillary_from(SliceMut<IoSliceMut> bufs,
                                                                          SocketAncillary& anc) const {
    auto r = ancillary::recv_with_ancillary(inner_.as_raw_fd(), bufs, anc);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    // name_len is passed on as the kernel reported it and may exceed the structure; from_parts
    // does the clamping.
    auto a = SocketAddr::from_parts(r.value().name, r.value().name_len);
    if (a.is_err()) {
        // The caller gets no datagram, so it would never learn of the
        // descriptors that came with it.
        ancillary::close_received_fds(anc);
        return Err(static_cast<Error&&>(a.error()));
    }
    return RecvAncillaryFrom{r.value().count, r.value().truncated, a.value()};
}

Result<RecvAncillary> UnixDatagram::recv_vectored_with_ancillary(SliceMut<IoSliceMut> bufs,
                                                                 SocketAncillary& anc) const {
    // Going through the variant with an address keeps its check and its closing of descriptors: a
    // refused sender address is an error here too, even though the address itself is then dropped.
    auto r = recv_vectored_with_ancillary_from(bufs, anc);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    return RecvAncillary{r.value().count, r.value().truncated};
}

Result<Unit> UnixDatagram::set_mark(u32 mark) const {
    return inner_.set_u32_opt(domain::SOL_SOCKET_, domain::SO_MARK_, mark);
}

Result<UnixDatagram> UnixDatagram::try_clone() const {
    auto s = inner_.try_clone();
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return UnixDatagram(static_cast<Socket&&>(s.value()));
}

}  // namespace vesk::os::unix::net::datagram

bool core::fmt::Debug<::vesk::os::unix::net::datagram::UnixDatagram>::fmt(const void* value, Formatter& f) {
    const auto* d = static_cast<const ::vesk::os::unix::net::datagram::UnixDatagram*>(value);
    // The last argument asks for the peer as well, since a datagram socket can be connected.
    return ::vesk::os::unix::net::addr::debug_socket(f, "UnixDatagram", d->as_inner(), true);
}

#pragma pop_macro("unix")
