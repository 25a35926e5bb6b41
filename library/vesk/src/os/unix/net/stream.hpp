// `vesk::os::unix::net::stream::UnixStream`: a connected Unix-domain stream
// socket over the platform socket, whose reads, writes, modes and time-outs
// it shares.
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
#include <vesk/os/unix/net/ucred.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/net/connection/socket/unix.hpp>

namespace vesk::os::unix::net::stream {

using ::core::Slice;
using ::core::SliceMut;
using ::core::io::borrowed_buf::BorrowedBuf;
using ::core::option::Option;
using ::core::time::Duration;
using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::error::Unit;
using ::vesk::os::unix::net::addr::SocketAddr;
using ::vesk::os::unix::net::ancillary::SocketAncillary;
using ::vesk::os::unix::net::ucred::PeerCredentials;
using ::vesk::sys::net::connection::socket::unix::ShutdownDirection;
using ::vesk::sys::net::connection::socket::unix::Socket;

struct StreamPair;

class UnixStream {
public:
    explicit UnixStream(Socket s) : inner_(static_cast<Socket&&>(s)) {}

    // A new socket connected once to `address` (an interrupted connect is
    // reported, not repeated); a failure closes the socket.
    static Result<UnixStream> connect_addr(const SocketAddr& address);
    // The same for a path; a path the C form refuses creates nothing.
    static Result<UnixStream> connect(::vesk::path::Path path) {
        auto c = ::vesk::os::unix::net::addr::sockaddr_un(path.as_bytes());
        if (c.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(c.error()));
        return connect_addr(SocketAddr::from_c(c.value()));
    }
    // Two connected, unnamed streams.
    static Result<StreamPair> pair();

    Result<UnixStream> try_clone() const;
    Result<SocketAddr> local_addr() const;
    Result<SocketAddr> peer_addr() const;
    Result<PeerCredentials> peer_cred() const { return ::vesk::os::unix::net::ucred::peer_cred(inner_.as_raw_fd()); }

    Result<Unit> set_read_timeout(Option<Duration> d) const { return inner_.set_timeout(d, true); }
    Result<Unit> set_write_timeout(Option<Duration> d) const { return inner_.set_timeout(d, false); }
    Result<Option<Duration>> read_timeout() const { return inner_.timeout(true); }
    Result<Option<Duration>> write_timeout() const { return inner_.timeout(false); }
    Result<Unit> set_nonblocking(bool on) const { return inner_.set_nonblocking(on); }
    // SO_MARK, for routing and filtering; setting it needs CAP_NET_ADMIN.
    Result<Unit> set_mark(u32 mark) const;
    Result<Option<::vesk::io::Error>> take_error() const { return inner_.take_error(); }
    Result<Unit> shutdown(ShutdownDirection how) const { return inner_.shutdown(how); }
    Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }

    // Reading and writing; a shared reference does the same.
    Result<usize> read(SliceMut<u8> buf) const { return inner_.read(buf); }
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const { return inner_.read_vectored(bufs); }
    Result<Unit> read_buf(BorrowedBuf& cursor) const { return inner_.read_buf(cursor); }
    Result<Unit> read_exact(SliceMut<u8> buf) const;
    Result<Unit> read_buf_exact(BorrowedBuf& cursor) const;
    Result<usize> read_to_end(::vesk::io::Vec<u8>& buf) const;
    Result<usize> read_to_string(::vesk::io::String& buf) const;
    Result<usize> write(Slice<u8> buf) const { return inner_.send(buf); }
    Result<usize> write_vectored(Slice<IoSlice> bufs) const { return inner_.write_vectored(bufs); }
    bool is_write_vectored() const { return true; }
    // Nothing is buffered.
    Result<Unit> flush() const { return Unit{}; }
    Result<Unit> write_all(Slice<u8> buf) const;
    Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) const;
    Result<Unit> write_fmt(::core::fmt::Arguments args) const;

    // The data with the control messages of `ancillary`.
    Result<usize> send_vectored_with_ancillary(Slice<IoSlice> bufs, SocketAncillary& ancillary) const;
    // The data and the control messages that came with it; the sender's
    // address is not reported for a stream.
    Result<usize> recv_vectored_with_ancillary(SliceMut<IoSliceMut> bufs, SocketAncillary& ancillary) const;

    const Socket& as_inner() const { return inner_; }
    Socket into_inner() { return static_cast<Socket&&>(inner_); }

private:
    Socket inner_;
};
static_assert(sizeof(UnixStream) == 4);

struct StreamPair {
    UnixStream first;
    UnixStream second;
};

}  // namespace vesk::os::unix::net::stream

// UnixStream { fd: FileDesc(OwnedFd { fd: N }), local: ..., peer: ... }, the
// addresses only when they can be read.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::os::unix::net::stream::UnixStream);

#pragma pop_macro("unix")
