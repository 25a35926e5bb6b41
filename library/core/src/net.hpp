// `core::net`: IP addresses and socket addresses, their parsers and text forms.
#pragma once

#include <core/net/display_buffer.hpp>
#include <core/net/ip_addr.hpp>
#include <core/net/parser.hpp>
#include <core/net/socket_addr.hpp>

namespace core::net {

using ::core::net::ip_addr::IpAddr;
using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::ip_addr::Ipv6Addr;
using ::core::net::parser::AddrParseError;
using ::core::net::socket_addr::SocketAddr;
using ::core::net::socket_addr::SocketAddrV4;
using ::core::net::socket_addr::SocketAddrV6;

}  // namespace core::net
