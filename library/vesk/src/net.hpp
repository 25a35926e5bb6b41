// `vesk::net`: networking. The address values are core's; the submodules
// add the conversions of texts and host names into socket addresses.
#pragma once

#include <core/net.hpp>
#include <vesk/net/hostname.hpp>
#include <vesk/net/socket_addr.hpp>
#include <vesk/net/tcp.hpp>
#include <vesk/net/udp.hpp>

namespace vesk::net {

using ::core::net::AddrParseError;
using ::core::net::IpAddr;
using ::core::net::Ipv4Addr;
using ::core::net::Ipv6Addr;
using ::core::net::SocketAddr;
using ::core::net::SocketAddrV4;
using ::core::net::SocketAddrV6;
using ::vesk::net::socket_addr::ToSocketAddrs;

}  // namespace vesk::net
