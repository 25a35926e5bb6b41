// `vesk::os::unix::net::addr`: the address of a Unix-domain socket: a
// file-system path, a Linux abstract name, or no name.
//
// A SocketAddr holds the C sockaddr_un and how many of its bytes are
// meaningful (the 2 family bytes included), 2 to 110. The kind follows
// from them: length 2 is unnamed; otherwise a first path byte 0 makes an
// abstract name (the length - 3 bytes after that 0, any values), anything
// else a path (the bytes before its terminating NUL).
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/net/connection/socket/unix.hpp>
#include <vesk/sys/net/connection/socket/unix/domain.hpp>

namespace vesk::os::unix::net::addr {

using ::core::Slice;
using ::vesk::io::Result;
using ::vesk::sys::net::connection::socket::unix::domain::SockaddrUn;

// A C address with its length, as bind, connect and sendto take it.
struct CAddr {
    SockaddrUn addr;
    u32 len;
};
static_assert(sizeof(CAddr) == 116);

// The C form of a path: zero-filled, family AF_UNIX, the bytes at the start
// of sun_path, length 2 + n + 1 (2 for an empty path: unnamed). A NUL
// anywhere gives InvalidInput "paths must not contain interior null
// bytes"; otherwise 108 bytes or more give InvalidInput "path must be
// shorter than SUN_LEN".
Result<CAddr> sockaddr_un(Slice<u8> path);

struct UnixAddrKind {
    enum class Tag : u8 { Unnamed, Pathname, Abstract };
    Tag tag;
    // The path or the abstract name; empty for Unnamed.
    Slice<u8> bytes;
};

class SocketAddr {
public:
    // An address read back from the kernel. Length 0 (the sender of a
    // datagram from an unbound socket) is unnamed and the family is not
    // looked at; any other length needs family AF_UNIX, else InvalidInput
    // "file descriptor did not correspond to a Unix socket".
    //
    // The kernel reports the length of the name it stored, which for a path
    // of the full 108 bytes is 111: one past the structure. Such a length is
    // clamped to the structure, and a path's end is then found by its NUL,
    // so nothing past the storage is ever read.
    static Result<SocketAddr> from_parts(const SockaddrUn& addr, u32 len);
    // An address already in checked C form (from sockaddr_un or an
    // abstract name).
    static SocketAddr from_c(const CAddr& c) { return SocketAddr(c.addr, c.len); }
    // from_parts over the storage the platform socket fills: its first
    // bytes are the sockaddr_un.
    static Result<SocketAddr> from_storage(const ::vesk::sys::net::connection::socket::unix::SockAddrBuf& b);

    UnixAddrKind address() const;
    bool is_unnamed() const { return address().tag == UnixAddrKind::Tag::Unnamed; }
    // The path when the address is one.
    ::core::option::Option<::vesk::path::Path> as_pathname() const;

    const SockaddrUn& raw() const { return addr_; }
    u32 len() const { return len_; }

private:
    SocketAddr(const SockaddrUn& a, u32 len) : addr_(a), len_(len) {}
    SockaddrUn addr_;
    u32 len_;
};
static_assert(sizeof(SocketAddr) == 116);

// The name of a socket's own end and of its peer (getsockname and
// getpeername, then from_parts).
Result<SocketAddr> local_addr_of(const ::vesk::sys::net::connection::socket::unix::Socket& s);
Result<SocketAddr> peer_addr_of(const ::vesk::sys::net::connection::socket::unix::Socket& s);

// A new AF_UNIX socket of `type` bound to `address`; a failed bind closes
// it.
Result<::vesk::sys::net::connection::socket::unix::Socket> bound_socket(i32 type, const SocketAddr& address);

// The Debug form of the socket types: `name` { fd, local, peer (when
// `with_peer`) }, each address only when it can be read.
bool debug_socket(::core::fmt::Formatter& f, ::core::Str name,
                  const ::vesk::sys::net::connection::socket::unix::Socket& s, bool with_peer);

}  // namespace vesk::os::unix::net::addr

// "(unnamed)"; the quoted path then " (pathname)"; the quoted, ASCII-escaped
// name then " (abstract)".
KELM_FMT_FORM(core::fmt::Debug, ::vesk::os::unix::net::addr::SocketAddr);

#pragma pop_macro("unix")
