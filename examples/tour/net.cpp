// Tour section: addresses parsed and printed in their canonical forms, one
// padded, and texts turned into socket addresses (a numeric one without a
// lookup, "localhost" through the resolver).
#include <core/fmt/builder.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/net.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;

void tour_net() {
    for (const char* text : {"2001:db8:0:0:1:0:0:1", "::ffff:192.0.2.7", "0:0:0:0:0:0:0:1", "1.2.3.04"}) {
        auto a = vesk::net::IpAddr::parse_ascii({reinterpret_cast<const u8*>(text), __builtin_strlen(text)});
        if (a.is_ok()) _print(format_args<"{} prints as {}\n">(core::Str(text, __builtin_strlen(text)), a.value()));
        else _print(format_args<"{}: {}\n">(core::Str(text, __builtin_strlen(text)), a.error()));
    }
    auto lo = vesk::net::Ipv4Addr::new_(127, 0, 0, 1);
    _print(format_args<"[{:>15}] [{:.3}]\n">(lo, lo));

    for (const char* text : {"127.0.0.1:8080", "localhost:80"}) {
        core::Str s(text, __builtin_strlen(text));
        auto r = vesk::net::ToSocketAddrs<core::Str>::to_socket_addrs(&s);
        if (r.is_err()) {
            _print(format_args<"{}: {}\n">(s, r.error()));
            continue;
        }
        bool v4 = false;
        usize n = 0;
        for (auto a = r.value().next(); a.is_some(); a = r.value().next(), n++) v4 = v4 || a->is_ipv4();
        _print(format_args<"{} gives {} address(es), IPv4 among them: {}\n">(s, n, v4));
    }
}
