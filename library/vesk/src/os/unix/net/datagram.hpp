// `vesk::os::unix::net::datagram::UnixDatagram`: a Unix-domain datagram
// socket, bound or not, connected or not.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/time.hpp>
#include <vesk/io.hpp>
#include <vesk/os/unix/net/addr.hpp>
#include <vesk/os/unix/net/ancillary.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/net/connection/socket/unix.hpp>

namespace vesk::os::unix::net::datagram {

using ::core::Slice;
using ::core::SliceMut;
using ::core::option::Option;
using ::core::time::Duration;
using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::error::Unit;
using ::vesk::os::unix::net::addr::SocketAddr;
using ::vesk::os::unix::net::ancillary::SocketAncillary;
using ::vesk::sys::net::connection::socket::unix::ShutdownDirection;
using ::vesk::sys::net::connection::socket::unix::Socket;

struct DatagramPair;

struct RecvFrom {
    usize count;
    SocketAddr addr;
};

struct RecvAncillary {
    usize count;
    // The datagram was longer than the buffers.
    bool truncated;
};

struct RecvAncillaryFrom {
    usize count;
    bool truncated;
    SocketAddr addr;
};

class UnixDatagram {
public:
    explicit UnixDatagram(Socket s) : inner_(static_cast<Socket&&>(s)) {}

    static Result<UnixDatagram> unbound();
    // A new socket bound to `address`; a failed bind closes it.
    static Result<UnixDatagram> bind_addr(const SocketAddr& address);
    static Result<UnixDatagram> bind(::vesk::path::Path path) {
        auto c = ::vesk::os::unix::net::addr::sockaddr_un(path.as_bytes());
        if (c.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(c.error()));
        return bind_addr(SocketAddr::from_c(c.value()));
    }
    static Result<DatagramPair> pair();

    // connect(2) once on this socket; an interrupted connect is reported.
    Result<Unit> connect_addr(const SocketAddr& address) const;
    Result<Unit> connect(::vesk::path::Path path) const {
        auto c = ::vesk::os::unix::net::addr::sockaddr_un(path.as_bytes());
        if (c.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(c.error()));
        return connect_addr(SocketAddr::from_c(c.value()));
    }

    Result<SocketAddr> local_addr() const;
    Result<SocketAddr> peer_addr() const;

    Result<usize> recv(SliceMut<u8> buf) const { return inner_.read(buf); }
    Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }
    // The count and the sender (unnamed for an unbound sender).
    Result<RecvFrom> recv_from(SliceMut<u8> buf) const;
    Result<RecvFrom> peek_from(SliceMut<u8> buf) const;

    // A plain write(2) on the connected socket.
    Result<usize> send(Slice<u8> buf) const { return inner_.write(buf); }
    Result<usize> send_to_addr(Slice<u8> buf, const SocketAddr& address) const {
        return inner_.send_to(buf, &address.raw(), address.len());
    }
    Result<usize> send_to(Slice<u8> buf, ::vesk::path::Path path) const {
        auto c = ::vesk::os::unix::net::addr::sockaddr_un(path.as_bytes());
        if (c.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(c.error()));
        return send_to_addr(buf, SocketAddr::from_c(c.value()));
    }

    // Control messages beside the data: to the connected peer, or to a
    // path (whose refusal sends nothing and leaves `ancillary` as it was).
    Result<usize> send_vectored_with_ancillary(Slice<IoSlice> bufs, SocketAncillary& ancillary) const {
        return ::vesk::os::unix::net::ancillary::send_vectored_with_ancillary_to(inner_, ::core::option::None, bufs,
                                                                                  ancillary);
    }
    Result<usize> send_vectored_with_ancillary_to(Slice<IoSlice> bufs, SocketAncillary& ancillary,
                                                  ::vesk::path::Path path) const {
        return ::vesk::os::unix::net::ancillary::send_vectored_with_ancillary_to(inner_, path, bufs, ancillary);
    }
    // A sender address of another family is InvalidInput "file descriptor
    // did not correspond to a Unix socket"; the descriptors that came with
    // that datagram are then closed, so none leaks.
    Result<RecvAncillary> recv_vectored_with_ancillary(SliceMut<IoSliceMut> bufs, SocketAncillary& ancillary) const;
    Result<RecvAncillaryFrom> recv_vectored_with_ancillary_from(SliceMut<IoSliceMut> bufs,
                                                                SocketAncillary& ancillary) const;

    Result<Unit> set_read_timeout(Option<Duration> d) const { return inner_.set_timeout(d, true); }
    Result<Unit> set_write_timeout(Option<Duration> d) const { return inner_.set_timeout(d, false); }
    Result<Option<Duration>> read_timeout() const { return inner_.timeout(true); }
    Result<Option<Duration>> write_timeout() const { return inner_.timeout(false); }
    Result<Unit> set_nonblocking(bool on) const { return inner_.set_nonblocking(on); }
    // SO_MARK, for routing and filtering; setting it needs CAP_NET_ADMIN.
    Result<Unit> set_mark(u32 mark) const;
    Result<Option<::vesk::io::Error>> take_error() const { return inner_.take_error(); }
    Result<Unit> shutdown(ShutdownDirection how) const { return inner_.shutdown(how); }
    Result<UnixDatagram> try_clone() const;

    const Socket& as_inner() const { return inner_; }

private:
    Socket inner_;
};
static_assert(sizeof(UnixDatagram) == 4);

struct DatagramPair {
    UnixDatagram first;
    UnixDatagram second;
};

}  // namespace vesk::os::unix::net::datagram

// UnixDatagram { fd: FileDesc(OwnedFd { fd: N }), local: ..., peer: ... },
// the addresses only when they can be read.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::os::unix::net::datagram::UnixDatagram);

#pragma pop_macro("unix")
