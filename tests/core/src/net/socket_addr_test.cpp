// Text forms of socket addresses: the port, the scope shown only when not 0,
// the flow information never, and padding of the whole text up to the
// longest possible form.
#include <core/net/socket_addr.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>
#include <core/net.hpp>

#include "fmt_sink.hpp"

namespace {

using core::net::Ipv4Addr;
using core::net::Ipv6Addr;
using core::net::SocketAddr;
using core::net::SocketAddrV4;
using core::net::SocketAddrV6;
using fmt_test::render;

// Parses socket address text, prints it again and compares the result with the expected form, so
// most cases cross both the parser and Display. A text that fails to parse is reported by sa,
// which then returns a default address so that the test can go on. Flow information and the IPv4
// padding case are set up on the values directly.
SocketAddr sa(const char* text) {
    auto r = SocketAddr::parse_ascii({reinterpret_cast<const u8*>(text), strlen(text)});
    EXPECT_TRUE(r.is_ok()) << text;
    return r.is_ok() ? r.value() : SocketAddr{};
}

TEST(SocketAddrText, Forms) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Parsing and printing are not exact inverses: leading zeros of the port, a scope of 0 and
    // uncompressed zero runs are gone from the output.
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1:8080"},
        {"1.2.3.4:0080", "1.2.3.4:80"},
        {"[::1%0]:80", "[::1]:80"},
        {"[fe80::1%2]:80", "[fe80::1%2]:80"},
        {"[::ffff:1.2.3.4]:0", "[::ffff:1.2.3.4]:0"},
        {"[1:0:0:2:0:0:0:3%4294967295]:65535", "[1:0:0:2::3%4294967295]:65535"},
    };
    for (const auto& c : cases) {
        SocketAddr a = sa(c.in);
        EXPECT_EQ(render(core::fmt::format_args<"{}">(a)), c.out) << c.in;
        EXPECT_EQ(render(core::fmt::format_args<"{:?}">(a)), c.out) << c.in;
    }
    SocketAddrV6 flow = sa("[::1]:9").v6;
    // The flow information is set after parsing, and the printed text must not show it.
    flow.flowinfo = 77;
    EXPECT_EQ(render(core::fmt::format_args<"{}">(flow)), "[::1]:9");
}

TEST(SocketAddrText, PaddingCoversTheWholeText) {
    SocketAddrV4 v4{Ipv4Addr::new_(255, 255, 255, 255), 65535};
    // The text has 21 characters, 15 for the address and 6 for the colon and port, so width 23
    // adds two spaces in front.
    EXPECT_EQ(render(core::fmt::format_args<"[{:>23}]">(v4)), "[  255.255.255.255:65535]");
    // Precision counts characters of the joined text and may cut inside an octet.
    EXPECT_EQ(render(core::fmt::format_args<"[{:.9}]">(v4)), "[255.255.2]");

    // The longest IPv6 socket address (58 bytes) still pads as a whole.
    SocketAddr longest = sa("[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%4294967295]:65535");
    std::string text = "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%4294967295]:65535";
    ASSERT_EQ(text.size(), 58u);
    EXPECT_EQ(render(core::fmt::format_args<"<{:60}>">(longest)), "<" + text + "  >");
    EXPECT_EQ(render(core::fmt::format_args<"<{:>60?}>">(longest)), "<  " + text + ">");
    EXPECT_EQ(render(core::fmt::format_args<"<{:^12}>">(sa("[::1%0]:80"))), "<  [::1]:80  >");
}

TEST(SocketAddrValue, Accessors) {
    // An address built from an IP and a port starts with flow information and scope both 0.
    SocketAddr a = SocketAddr::new_(core::net::IpAddr::V6(Ipv6Addr::new_(0xfe80, 0, 0, 0, 0, 0, 0, 1)), 7);
    EXPECT_EQ(render(core::fmt::format_args<"{}">(a)), "[fe80::1]:7");
    EXPECT_EQ(a.v6.flowinfo, 0u);
    EXPECT_EQ(a.v6.scope_id, 0u);
    a.set_port(9);
    EXPECT_EQ(a.port(), 9);
    EXPECT_EQ(a.ip(), core::net::IpAddr::V6(a.v6.ip));
}

}  // namespace
