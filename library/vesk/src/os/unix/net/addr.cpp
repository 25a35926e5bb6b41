/*
 * Builds, checks and classifies Unix-domain socket addresses, and opens sockets bound to them. An
 * address is a sockaddr_un plus a length, and the length decides its kind: unnamed, pathname or
 * abstract. Addresses read from the kernel pass through from_storage into from_parts, which brings
 * the length into range; address() relies on that when it subtracts the path offset. Path lookup
 * and debug output both build on address().
 */
#include <vesk/os/unix/net/addr.hpp>

#include <core/escape.hpp>
#include <core/fmt/builders.hpp>
#include <vesk/ffi/os_str.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::os::unix::net::addr {

using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::io::error::StaticErrorMessage;
namespace domain = ::vesk::sys::net::connection::socket::unix::domain;

namespace {

constexpr StaticErrorMessage NOT_UNIX =
    KELM_IO_CONST_ERROR(InvalidInput, "file descriptor did not correspond to a Unix socket");
constexpr StaticErrorMessage INTERIOR_NUL = KELM_IO_CONST_ERROR(InvalidInput, "paths must not contain interior null bytes");
constexpr StaticErrorMessage PATH_TOO_LONG = KELM_IO_CONST_ERROR(InvalidInput, "path must be shorter than SUN_LEN");

}  // namespace

Result<CAddr> sockaddr_un(Slice<u8> path) {
    // Runs before the length test, so a path that is both too long and contains a zero byte
    // reports the zero byte. It also rejects a leading zero, so no abstract address can come from
    // here.
    for (usize i = 0; i < path.len; i++)
        if (path.ptr[i] == 0) return Err(Error::from_static(&INTERIOR_NUL));
    // The limit leaves room for the terminator: 107 path bytes fit in the 108 of sun_path, 108 do
    // not.
    if (path.len >= domain::SUN_PATH_LEN) return Err(Error::from_static(&PATH_TOO_LONG));
    CAddr c{};
    c.addr.sun_family = domain::AF_UNIX_;
    if (path.len != 0) __builtin_memcpy(c.addr.sun_path, path.ptr, path.len);
    // The terminator counts towards the length: a 5-byte path gives 2 + 5 + 1 = 8. An empty path
    // gives just the offset, which is an unnamed address.
    c.len = path.len == 0 ? domain::SUN_PATH_OFFSET : domain::SUN_PATH_OFFSET + static_cast<u32>(path.len) + 1;
    return c;
}

Result<SocketAddr> SocketAddr::from_parts(const SockaddrUn& addr, u32 len) {
    // With length 0 the kernel wrote no address, so the family field means nothing and is not
    // checked; the result is unnamed.
    if (len == 0) return SocketAddr(addr, domain::SUN_PATH_OFFSET);
    if (addr.sun_family != domain::AF_UNIX_) return Err(Error::from_static(&NOT_UNIX));
    // The kernel may report more than the structure holds, when a path fills sun_path and has no
    // terminator. Capping keeps address() from reading past the array.
    if (len > domain::SOCKADDR_UN_LEN) len = domain::SOCKADDR_UN_LEN;
    // A shorter length would make the unsigned subtraction in address() wrap to a huge count.
    if (len < domain::SUN_PATH_OFFSET) len = domain::SUN_PATH_OFFSET;
    return SocketAddr(addr, len);
}

// The returned bytes point into this object's sun_path, so they are valid only while the address
// lives.
UnixAddrKind SocketAddr::address() const {
    usize n = len_ - domain::SUN_PATH_OFFSET;  // path bytes covered by the length
    if (n == 0) return {UnixAddrKind::Tag::Unnamed, {addr_.sun_path, 0}};
    // Must follow the test for 0, since an unnamed address also has a zero first byte. With length
    // 6, n is 4 and the name is the 3 bytes after the marker.
    if (addr_.sun_path[0] == 0) return {UnixAddrKind::Tag::Abstract, {addr_.sun_path + 1, n - 1}};
    // The name ends at its NUL, or at the end of what the length covers.
    usize end = 0;
    while (end < n && addr_.sun_path[end] != 0) end++;
    return {UnixAddrKind::Tag::Pathname, {addr_.sun_path, end}};
}

Result<SocketAddr> SocketAddr::from_storage(const ::vesk::sys::net::connection::socket::unix::SockAddrBuf& b) {
    static_assert(sizeof b.storage >= sizeof(SockaddrUn));
    SockaddrUn a;
    // Copying avoids reading the raw storage through a pointer of another type.
    __builtin_memcpy(&a, b.storage, sizeof a);
    return from_parts(a, b.len);
}

Result<SocketAddr> local_addr_of(const ::vesk::sys::net::connection::socket::unix::Socket& s) {
    ::vesk::sys::net::connection::socket::unix::SockAddrBuf b{};
    auto r = s.socket_addr(b);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    return SocketAddr::from_storage(b);
}

Result<SocketAddr> peer_addr_of(const ::vesk::sys::net::connection::socket::unix::Socket& s) {
    ::vesk::sys::net::connection::socket::unix::SockAddrBuf b{};
    auto r = s.peer_addr(b);
    if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
    return SocketAddr::from_storage(b);
}

Result<::vesk::sys::net::connection::socket::unix::Socket> bound_socket(i32 type, const SocketAddr& address) {
    using ::vesk::sys::net::connection::socket::unix::Socket;
    auto s = Socket::new_(domain::AF_UNIX_, type);
    if (s.is_err()) return Err(static_cast<Error&&>(s.error()));
    // The address's own length is passed, not the size of the structure: for an abstract name,
    // extra zero bytes would become part of the name.
    auto b = s.value().bind(&address.raw(), address.len());
    // Returning here destroys the new socket, so a failed bind leaves no descriptor open.
    if (b.is_err()) return Err(static_cast<Error&&>(b.error()));
    return static_cast<Socket&&>(s.value());
}

bool debug_socket(::core::fmt::Formatter& f, ::core::Str name,
                  const ::vesk::sys::net::connection::socket::unix::Socket& s, bool with_peer) {
    auto d = f.debug_struct(name);
    d.field("fd", s.as_inner());
    auto local = local_addr_of(s);
    // An address that cannot be read is left out instead of failing the output; an unconnected
    // socket, for example, prints no peer.
    if (local.is_ok()) d.field("local", local.value());
    if (with_peer) {
        auto peer = peer_addr_of(s);
        if (peer.is_ok()) d.field("peer", peer.value());
    }
    return d.finish();
}

::core::option::Option<::vesk::path::Path> SocketAddr::as_pathname() const {
    UnixAddrKind k = address();
    if (k.tag != UnixAddrKind::Tag::Pathname) return ::core::option::None;
    return ::vesk::path::Path::new_(k.bytes);
}

}  // namespace vesk::os::unix::net::addr

bool core::fmt::Debug<::vesk::os::unix::net::addr::SocketAddr>::fmt(const void* value, Formatter& f) {
    using ::vesk::os::unix::net::addr::UnixAddrKind;
    UnixAddrKind k = static_cast<const ::vesk::os::unix::net::addr::SocketAddr*>(value)->address();
    switch (k.tag) {
        case UnixAddrKind::Tag::Unnamed:
            return f.write_str("(unnamed)");
        case UnixAddrKind::Tag::Pathname: {
            ::vesk::ffi::os_str::OsStr path = ::vesk::ffi::os_str::OsStr::new_(k.bytes);
            // In these formatters true means that writing failed, so the first failure stops the
            // output.
            if (Debug<::vesk::ffi::os_str::OsStr>::fmt(&path, f)) return true;
            return f.write_str(" (pathname)");
        }
        case UnixAddrKind::Tag::Abstract:
            break;
    }
    if (f.write_str("\"")) return true;
    // The name may hold any byte values, so each one is escaped separately; a zero byte, for
    // example, prints as \x00.
    for (usize i = 0; i < k.bytes.len; i++) {
        auto e = ::core::escape::escape_ascii(k.bytes.ptr[i]);
        if (f.write_str(e.as_str())) return true;
    }
    return f.write_str("\" (abstract)");
}

#pragma pop_macro("unix")
