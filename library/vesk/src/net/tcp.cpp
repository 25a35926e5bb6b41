/*
 * Holds the out-of-line parts of the TCP stream and listener, thin wrappers over the platform
 * socket types. Calls go to the inner socket, and its result is rewrapped: an error is moved out
 * unchanged, a socket is moved into the public type. The whole-buffer reads instead hand the
 * stream to the shared I/O default routines as an untyped pointer with a callback. Both connection
 * iterators share one accept step.
 */
#include <vesk/net/tcp.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::net {

const ::vesk::io::error::StaticErrorMessage NO_ADDRESSES =
    KELM_IO_CONST_ERROR(InvalidInput, "could not resolve to any addresses");

}  // namespace vesk::net

namespace vesk::net::tcp {

using ::core::result::Err;

namespace {

// Callback for the default read routines: `s` must point to a TcpStream, since the cast back is
// unchecked.
Result<usize> read_fn(void* s, SliceMut<u8> b) { return static_cast<const TcpStream*>(s)->read(b); }

}  // namespace

// Takes a single address, so unlike `connect` it tries no alternatives, and the time-out covers
// just this attempt.
Result<TcpStream> TcpStream::connect_timeout(const SocketAddr& addr, Duration timeout) {
    Result<sys_socket::TcpStream> s = sys_socket::TcpStream::connect_timeout(addr, timeout);
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return TcpStream(static_cast<sys_socket::TcpStream&&>(s.value()));
}

Result<TcpStream> TcpStream::try_clone() const {
    Result<sys_socket::TcpStream> s = inner_.duplicate();
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    return TcpStream(static_cast<sys_socket::TcpStream&&>(s.value()));
}

Result<Unit> TcpStream::read_exact(SliceMut<u8> buf) const {
    // The const_cast only fits the `void*` parameter; the callback casts back to const, so the
    // stream object is not modified.
    return ::vesk::io::default_read_exact(const_cast<TcpStream*>(this), read_fn, buf);
}

Result<Unit> TcpStream::read_buf_exact(BorrowedBuf& cursor) const {
    return ::vesk::io::default_read_buf_exact(
        const_cast<TcpStream*>(this), [](void* s, BorrowedBuf& c) { return static_cast<const TcpStream*>(s)->read_buf(c); },
        cursor);
}

Result<usize> TcpStream::read_to_end(Vec<u8>& buf) const {
    return ::vesk::io::default_read_to_end(const_cast<TcpStream*>(this), read_fn, buf, ::core::option::None);
}

Result<usize> TcpStream::read_to_string(String& buf) const {
    // The callback here is `read_to_end` rather than `read`, so this routine builds on the one
    // above.
    return ::vesk::io::default_read_to_string(
        const_cast<TcpStream*>(this), [](void* s, Vec<u8>& v) { return static_cast<const TcpStream*>(s)->read_to_end(v); },
        buf);
}

Result<Accepted> TcpListener::accept() const {
    Result<sys_socket::Accepted> a = inner_.accept();
    if (a.is_err()) return Err(static_cast<Error&&>(a.error()));
    return Accepted{TcpStream(static_cast<sys_socket::TcpStream&&>(a.value().stream)), a.value().addr};
}

Result<TcpListener> TcpListener::try_clone() const {
    Result<sys_socket::TcpListener> l = inner_.duplicate();
    if (l.is_err()) return Err(static_cast<Error&&>(l.error()));
    return TcpListener(static_cast<sys_socket::TcpListener&&>(l.value()));
}

namespace {

// An accept error is wrapped as a present value, not None, so a loop until None does not stop on
// failure; callers must check each result and decide whether to go on.
Option<Result<TcpStream>> next_of(const TcpListener& l) {
    Result<Accepted> a = l.accept();
    if (a.is_err()) return Option<Result<TcpStream>>(Result<TcpStream>(Err(static_cast<Error&&>(a.error()))));
    return Option<Result<TcpStream>>(Result<TcpStream>(static_cast<TcpStream&&>(a.value().stream)));
}

}  // namespace

// Goes through a pointer, so the listener must outlive the iterator and stay in place;
// IntoIncoming owns its listener instead.
Option<Result<TcpStream>> Incoming::next() { return next_of(*listener_); }
Option<Result<TcpStream>> IntoIncoming::next() { return next_of(listener_); }

}  // namespace vesk::net::tcp

namespace core::fmt {

// Prints through the inner socket type's form, so the public wrapper does not show in the output.
bool Debug<::vesk::net::tcp::TcpStream>::fmt(const void* value, Formatter& f) {
    return Debug<::vesk::sys::net::connection::socket::TcpStream>::fmt(
        &static_cast<const ::vesk::net::tcp::TcpStream*>(value)->as_inner(), f);
}

bool Debug<::vesk::net::tcp::TcpListener>::fmt(const void* value, Formatter& f) {
    return Debug<::vesk::sys::net::connection::socket::TcpListener>::fmt(
        &static_cast<const ::vesk::net::tcp::TcpListener*>(value)->as_inner(), f);
}

}  // namespace core::fmt

#pragma pop_macro("unix")
