// `core::net::parser`: the failure value of the address parsers.
//
// The grammars themselves (a restorable cursor over the input bytes) live in
// parser.cpp behind the `parse_ascii` entries of the address types; every
// entry either consumes its whole input or fails with its own grammar.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::net::parser {

// Which grammar an entry tried: each entry fails with its own.
enum class AddrGrammar : u8 {
    IpAddr = 0,
    Ipv4Addr = 1,
    Ipv6Addr = 2,
    SocketAddr = 3,
    SocketAddrV4 = 4,
    SocketAddrV6 = 5,
};

struct AddrParseError {
    AddrGrammar grammar;

    bool operator==(const AddrParseError&) const = default;
};
static_assert(sizeof(AddrParseError) == 1 && alignof(AddrParseError) == 1);

// The message of the grammar ("invalid IPv4 address syntax").
Str description(AddrParseError e);

}  // namespace core::net::parser

// The message under the placeholder's width, fill, alignment and precision.
KELM_FMT_FORM(core::fmt::Display, ::core::net::parser::AddrParseError);
