/*
 * Turns socket addresses into text for the Display and Debug forms. Each formatter first asks
 * whether the Formatter wants padding; if not, the parts are streamed straight to it. Otherwise
 * the same template writes into a fixed stack buffer, which then goes through pad in one piece.
 * Debug hands over to Display, so both give the same text.
 */
#include <core/net/socket_addr.hpp>

#include <core/fmt.hpp>
#include <core/net/display_buffer.hpp>
#include <core/net/ip_addr/text.hpp>

namespace core::net::socket_addr {

namespace {

namespace text = ::core::net::ip_addr::text;

// ":port" in one piece.
template <class W>
bool write_port(W& w, u16 port) {
    // Six bytes hold ':' and the five digits of 65535. The digits are placed backwards from the
    // end: port 80 fills the last two bytes, ':' goes before them, and three bytes are written.
    u8 buf[6];
    u8* p = text::decimal(port, buf + 6);
    *--p = ':';
    return w.write_str(Str(p, static_cast<usize>(buf + 6 - p)));
}

template <class W>
bool write_v4(W& w, const SocketAddrV4& a) {
    // True means a write failed, so || stops at the first failure.
    return text::write_v4(w, a.ip) || write_port(w, a.port);
}

template <class W>
bool write_v6(W& w, const SocketAddrV6& a) {
    if (w.write_str("[") || text::write_v6(w, a.ip)) return true;
    if (a.scope_id != 0) {
        // '%' plus the ten digits of 4294967295.
        u8 buf[11];
        u8* p = text::decimal(a.scope_id, buf + 11);
        *--p = '%';
        if (w.write_str(Str(p, static_cast<usize>(buf + 11 - p)))) return true;
    }
    return w.write_str("]") || write_port(w, a.port);
}

}  // namespace

}  // namespace core::net::socket_addr

namespace core::fmt {

using ::core::net::display_buffer::DisplayBuffer;
using ::core::net::socket_addr::SocketAddr;
using ::core::net::socket_addr::SocketAddrV4;
using ::core::net::socket_addr::SocketAddrV6;
namespace text = ::core::net::ip_addr::text;

bool Display<SocketAddrV4>::fmt(const void* value, Formatter& f) {
    const auto& a = *static_cast<const SocketAddrV4*>(value);
    if (!text::wants_padding(f)) return ::core::net::socket_addr::write_v4(f, a);
    // 15 for the address, 1 for ':' and 5 for the port.
    DisplayBuffer<21> buf;
    (void)::core::net::socket_addr::write_v4(buf, a);  // 21 bytes is the longest form
    return f.pad(buf.as_str());
}

bool Debug<SocketAddrV4>::fmt(const void* value, Formatter& f) { return Display<SocketAddrV4>::fmt(value, f); }

bool Display<SocketAddrV6>::fmt(const void* value, Formatter& f) {
    const auto& a = *static_cast<const SocketAddrV6*>(value);
    if (!text::wants_padding(f)) return ::core::net::socket_addr::write_v6(f, a);
    // '[' 1, address 39, scope 11, ']' 1, port 6.
    DisplayBuffer<58> buf;
    (void)::core::net::socket_addr::write_v6(buf, a);  // 58 bytes is the longest form
    return f.pad(buf.as_str());
}

bool Debug<SocketAddrV6>::fmt(const void* value, Formatter& f) { return Display<SocketAddrV6>::fmt(value, f); }

bool Display<SocketAddr>::fmt(const void* value, Formatter& f) {
    const auto& a = *static_cast<const SocketAddr*>(value);
    return a.is_ipv4() ? Display<SocketAddrV4>::fmt(&a.v4, f) : Display<SocketAddrV6>::fmt(&a.v6, f);
}

bool Debug<SocketAddr>::fmt(const void* value, Formatter& f) { return Display<SocketAddr>::fmt(value, f); }

}  // namespace core::fmt
