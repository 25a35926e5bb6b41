// Host-name lookup through the C library's resolver.
//
// `lookup_host` makes one getaddrinfo call (stream sockets, any family, no
// service) and hands back the resolver's list; iterating it yields each IPv4
// or IPv6 entry with the port of the lookup and skips other families.
#pragma once

#include <netdb.h>

#include <core/net.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>

namespace vesk::sys::net::connection::socket {

class LookupHost {
public:
    ::addrinfo* list_head;   // owned: released with freeaddrinfo
    ::addrinfo* next_entry;  // null at the end
    u16 port;

    LookupHost(::addrinfo* list, u16 p) : list_head(list), next_entry(list), port(p) {}
    LookupHost(LookupHost&& o) : list_head(o.list_head), next_entry(o.next_entry), port(o.port) {
        o.list_head = nullptr;
        o.next_entry = nullptr;
    }
    LookupHost(const LookupHost&) = delete;
    LookupHost& operator=(const LookupHost&) = delete;
    ~LookupHost();

    // The next IPv4 or IPv6 address, carrying `port`. An entry whose length
    // is too short for its family panics (the resolver broke its contract).
    ::core::option::Option<::core::net::SocketAddr> next();
};

// Resolves `host` (a NUL inside it fails before any lookup). Failures:
// EAI_SYSTEM as the thread's errno, any other code as an Uncategorized
// error "failed to lookup address information: " and the resolver's text.
::vesk::io::Result<LookupHost> lookup_host(::core::Str host, u16 port);

}  // namespace vesk::sys::net::connection::socket
