/*
 * Creates, duplicates and reports on Unix stream sockets, and builds the whole-buffer reads and
 * writes on top of the single-step ones. A stream only owns one Socket: creation makes the Socket
 * first and moves it into the stream last, and an error is moved on to the caller unchanged. The
 * whole-buffer methods pass the stream as an untyped pointer, with a callback that casts it back,
 * to the shared default_* routines of vesk::io, which reach the socket through that callback.
 */
#include <vesk/os/unix/net/stream.hpp>

#include <vesk/sys/net/connection/socket/unix/domain.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::os::unix::net::stream {

using ::core::result::Err;
using ::vesk::io::Error;
namespace addr = ::vesk::os::unix::net::addr;
namespace ancillary = ::vesk::os::unix::net::ancillary;
namespace domain = ::vesk::sys::net::connection::socket::unix::domain;

Result<UnixStream> UnixStream::connect_addr(const SocketAddr& address) {
    auto s = Socket::new_(domain::AF_UNIX_, domain::SOCK_STREAM_);
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    auto r = s.value().connect(&address.raw(), address.len());
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    // Ownership leaves `s` only after the connect succeeded; on the error return above, `s` still
    // holds the socket and destroys it.
    return UnixStream(static_cast<Socket&&>(s.value()));
}

Result<StreamPair> UnixStream::pair() {
    auto p = Socket::new_pair(domain::AF_UNIX_, domain::SOCK_STREAM_);
    if (p.is_err()) return Err(static_cast<Error&&>(p.error()));
    // Each half is moved out on its own, so the two streams own separate sockets and either can be
    // dropped first.
    return StreamPair{UnixStream(static_cast<Socket&&>(p.value().first)),
                      UnixStream(static_cast<Socket&&>(p.value().second))};
}

Result<Unit> UnixStream::set_mark(u32 mark) const {
    return inner_.set_u32_opt(domain::SOL_SOCKET_, domain::SO_MARK_, mark);
}

Result<UnixStream> UnixStream::try_clone() const {
    auto s = inner_.try_clone();
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return UnixStream(static_cast<Socket&&>(s.value()));
}

Result<SocketAddr> UnixStream::local_addr() const { return addr::local_addr_of(inner_); }
Result<SocketAddr> UnixStream::peer_addr() const { return addr::peer_addr_of(inner_); }

namespace {
Result<usize> read_fn(void* s, SliceMut<u8> b) { return static_cast<const UnixStream*>(s)->read(b); }
Result<usize> write_fn(void* s, Slice<u8> b) { return static_cast<const UnixStream*>(s)->write(b); }
}  // namespace

Result<Unit> UnixStream::write_all(Slice<u8> buf) const {
    // The cast only drops const to fit the untyped parameter; write_fn restores it before use, so
    // the stream is not changed through it.
    return ::vesk::io::default_write_all(const_cast<UnixStream*>(this), write_fn, buf);
}

Result<Unit> UnixStream::write_all_vectored(SliceMut<IoSlice> bufs) const {
    return ::vesk::io::default_write_all_vectored(
        const_cast<UnixStream*>(this),
        [](void* s, Slice<IoSlice> b) { return static_cast<const UnixStream*>(s)->write_vectored(b); }, bufs);
}

Result<Unit> UnixStream::write_fmt(::core::fmt::Arguments args) const {
    // The callback is write_all, not write, so a piece of formatted text cannot be cut short by a
    // partial write and still count as success.
    return ::vesk::io::default_write_fmt::write_fmt(
        const_cast<UnixStream*>(this),
        [](void* s, Slice<u8> b) { return static_cast<const UnixStream*>(s)->write_all(b); }, args);
}

Result<Unit> UnixStream::read_exact(SliceMut<u8> buf) const {
    return ::vesk::io::default_read_exact(const_cast<UnixStream*>(this), read_fn, buf);
}

Result<Unit> UnixStream::read_buf_exact(BorrowedBuf& cursor) const {
    return ::vesk::io::default_read_buf_exact(
        const_cast<UnixStream*>(this),
        [](void* s, BorrowedBuf& c) { return static_cast<const UnixStream*>(s)->read_buf(c); }, cursor);
}

Result<usize> UnixStream::read_to_end(::vesk::io::Vec<u8>& buf) const {
    return ::vesk::io::default_read_to_end(const_cast<UnixStream*>(this), read_fn, buf, ::core::option::None);
}

Result<usize> UnixStream::read_to_string(::vesk::io::String& buf) const {
    // Goes through read_to_end, so the callback fills a growing byte vector instead of a fixed
    // slice.
    return ::vesk::io::default_read_to_string(
        const_cast<UnixStream*>(this),
        [](void* s, ::vesk::io::Vec<u8>& b) { return static_cast<const UnixStream*>(s)->read_to_end(b); }, buf);
}

Result<usize> UnixStream::send_vectored_with_ancillary(Slice<IoSlice> bufs, SocketAncillary& anc) const {
    // No destination address is given, since a connected stream already has its peer.
    return ancillary::send_with_ancillary(inner_.as_raw_fd(), nullptr, bufs, anc);
}

Result<usize> UnixStream::recv_vectored_with_ancillary(SliceMut<IoSliceMut> bufs, SocketAncillary& anc) const {
    auto r = ancillary::recv_with_ancillary(inner_.as_raw_fd(), bufs, anc);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    // Only the byte count is handed on; the control messages reach the caller through `anc`.
    return r.value().count;
}

}  // namespace vesk::os::unix::net::stream

bool core::fmt::Debug<::vesk::os::unix::net::stream::UnixStream>::fmt(const void* value, Formatter& f) {
    const auto* s = static_cast<const ::vesk::os::unix::net::stream::UnixStream*>(value);
    return ::vesk::os::unix::net::addr::debug_socket(f, "UnixStream", s->as_inner(), true);
}

#pragma pop_macro("unix")
