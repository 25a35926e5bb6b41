// Text forms of IP addresses (zero-run compression, the mapped range, padding,
// a failing sink), checked against inet_ntop on random addresses, and the
// in-place bit operators.
#include <core/net/ip_addr.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <random>
#include <string>

#include <core/fmt/builder.hpp>
#include <core/net.hpp>

#include "fmt_sink.hpp"

namespace {

using core::net::IpAddr;
using core::net::Ipv4Addr;
using core::net::Ipv6Addr;
using fmt_test::render;

// Renders IPv4, IPv6 and combined addresses through the format machinery and compares the text
// with fixed tables and with the C library. Most IPv6 inputs enter as text through v6, which
// records a failure and hands back a default address when parsing fails, so the calling test runs
// on and may report further mismatches. The random test fills the octets directly and so does not
// depend on the parser. The failure test drives Display on a hand-built Formatter, and the
// operator test changes one value step by step.
Ipv6Addr v6(const char* text) {
    auto r = Ipv6Addr::parse_ascii({reinterpret_cast<const u8*>(text), strlen(text)});
    EXPECT_TRUE(r.is_ok()) << text;
    return r.is_ok() ? r.value() : Ipv6Addr{};
}

TEST(IpAddrText, Ipv6Forms) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The longest run of zero groups becomes "::", and it needs at least two groups:
    // "1:0:0:2:0:0:0:3" shortens the run of three and leaves the run of two written out, while the
    // single zero at the end of "1:2:3:4:5:6:7::" is printed as 0.
    const Case cases[] = {
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
        {"0:0:1:0:0:1:0:0", "::1:0:0:1:0:0"},  // leftmost of equal runs
        {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
        {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},  // a lone zero group stays
        {"::", "::"},
        {"0000:0000:0000:0000:0000:0000:0000:0001", "::1"},
        {"FFFF::", "ffff::"},
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
        {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
        {"::ffff:0:0", "::ffff:0.0.0.0"},
        {"::1.2.3.4", "::102:304"},  // IPv4-compatible: no dotted tail
        {"0:0:0:0:1:ffff:1:2", "::1:ffff:1:2"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"1::", "1::"},
        {"0:1::", "0:1::"},
    };
    for (const auto& c : cases) {
        Ipv6Addr a = v6(c.in);
        EXPECT_EQ(render(core::fmt::format_args<"{}">(a)), c.out) << c.in;
        EXPECT_EQ(render(core::fmt::format_args<"{:?}">(a)), c.out) << c.in;
        // Formatting through a pointer has to print the address it points to, not the pointer
        // value.
        const Ipv6Addr* borrowed = &a;
        EXPECT_EQ(render(core::fmt::format_args<"{}">(borrowed)), c.out) << c.in;
    }
}

// inet_ntop follows the same rules except for addresses whose first six
// groups are zero (it gives those a dotted tail); those are in the table.
TEST(IpAddrText, Ipv6MatchesInetNtop) {
    // The fixed seed gives the same addresses on each run, so a mismatch can be reproduced.
    std::mt19937_64 rng(7);
    for (int iter = 0; iter < 100000; iter++) {
        Ipv6Addr a;
        for (usize i = 0; i < 16; i += 2) {
            // Half of the groups are forced to zero; with uniformly random groups, zero runs would
            // almost never occur and compression would go untested.
            u16 g = rng() % 2 ? 0 : static_cast<u16>(rng() >> (rng() % 16));
            // Octets are held in network order, high byte first, which is also what inet_ntop
            // expects: group 0x1234 is stored as 0x12, 0x34.
            a.octets_[i] = static_cast<u8>(g >> 8);
            a.octets_[i + 1] = static_cast<u8>(g);
        }
        bool six_zero = true;
        for (usize i = 0; i < 6; i++) six_zero = six_zero && a.segment(i) == 0;
        // Roughly one address in 64 is dropped here, since six groups are each zero about half the
        // time.
        if (six_zero) continue;
        char want[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, a.octets_, want, sizeof want);
        ASSERT_EQ(render(core::fmt::format_args<"{}">(a)), want);
    }
}

TEST(IpAddrText, Ipv4AndPadding) {
    Ipv4Addr lo = Ipv4Addr::new_(127, 0, 0, 1);
    EXPECT_EQ(render(core::fmt::format_args<"{}">(Ipv4Addr::new_(255, 255, 255, 255))), "255.255.255.255");
    EXPECT_EQ(render(core::fmt::format_args<"{}">(Ipv4Addr::new_(0, 10, 100, 9))), "0.10.100.9");
    EXPECT_EQ(render(core::fmt::format_args<"[{:15}]">(lo)), "[127.0.0.1      ]");
    EXPECT_EQ(render(core::fmt::format_args<"[{:>15}]">(lo)), "[      127.0.0.1]");
    EXPECT_EQ(render(core::fmt::format_args<"[{:.3}]">(lo)), "[127]");
    // The text has 9 characters, so width 13 leaves 4 fill characters, two on each side. Debug
    // takes the same padding as Display.
    EXPECT_EQ(render(core::fmt::format_args<"[{:*^13?}]">(lo)), "[**127.0.0.1**]");
    EXPECT_EQ(render(core::fmt::format_args<"[{:015}]">(lo)), "[127.0.0.1      ]");  // '0' does not zero-fill
    EXPECT_EQ(render(core::fmt::format_args<"[{:+}]">(lo)), "[127.0.0.1]");  // no sign on octets
    // The longest plain IPv6 text has 39 characters; width 41 shows that even this one is padded
    // as a whole, with two spaces.
    EXPECT_EQ(render(core::fmt::format_args<"[{:>41}]">(v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"))),
              "[  ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]");
    EXPECT_EQ(render(core::fmt::format_args<"[{:6}]">(v6("::1"))), "[::1   ]");
    EXPECT_EQ(render(core::fmt::format_args<"{} {:?}">(IpAddr::V4(lo), IpAddr::V6(v6("::1")))), "127.0.0.1 ::1");
    EXPECT_EQ(render(core::fmt::format_args<"[{:>5}]">(IpAddr::V6(v6("::1")))), "[  ::1]");
}

// A failing sink stops the output at once; the groups already written stay.
TEST(IpAddrText, SinkFailureStopsAtOnce) {
    Ipv6Addr a = v6("1:2:3:4:5:6:7:8");
    fmt_test::Sink s;
    s.fail_at = 3;
    core::fmt::Formatter f{&s, &core::fmt::write_vtable<fmt_test::Sink>, {core::fmt::DEFAULT_OPTIONS, 0, 0}};
    // A true result from fmt means that writing failed. With fail_at at 3 the text ends after the
    // third group; with 0, as below, nothing gets out.
    EXPECT_TRUE(core::fmt::Display<Ipv6Addr>::fmt(&a, f));
    EXPECT_EQ(s.text, "1:2:3");

    fmt_test::Sink s4;
    s4.fail_at = 0;
    core::fmt::Formatter f4{&s4, &core::fmt::write_vtable<fmt_test::Sink>, {core::fmt::DEFAULT_OPTIONS, 0, 0}};
    Ipv4Addr lo = Ipv4Addr::new_(127, 0, 0, 1);
    EXPECT_TRUE(core::fmt::Display<Ipv4Addr>::fmt(&lo, f4));
    EXPECT_EQ(s4.text, "");
}

TEST(IpAddrOps, AndOrOctetByOctet) {
    Ipv4Addr a = Ipv4Addr::new_(192, 168, 77, 200);
    const Ipv4Addr mask = Ipv4Addr::new_(255, 255, 240, 0);
    // The left operand is changed in place and the mask is only read. In the third octet 77 & 240
    // is 0x4d & 0xf0 = 0x40, which is 64.
    core::ops::bit::BitAndAssign<Ipv4Addr, const Ipv4Addr*>::bitand_assign(&a, &mask);
    EXPECT_EQ(a, Ipv4Addr::new_(192, 168, 64, 0));
    const Ipv4Addr host = Ipv4Addr::new_(0, 0, 0, 5);
    // This continues from the masked value, so the host part lands on an octet already cleared: 0
    // | 5 = 5.
    core::ops::bit::BitOrAssign<Ipv4Addr, const Ipv4Addr*>::bitor_assign(&a, &host);
    EXPECT_EQ(a, Ipv4Addr::new_(192, 168, 64, 5));

    Ipv6Addr b = v6("fe80:1234:5678::abcd");
    const Ipv6Addr m6 = v6("ffff:ff00::");
    // The mask cuts inside a group: 0x1234 & 0xff00 = 0x1200, and the groups after it are cleared.
    core::ops::bit::BitAndAssign<Ipv6Addr, const Ipv6Addr*>::bitand_assign(&b, &m6);
    EXPECT_EQ(b, v6("fe80:1200::"));
    const Ipv6Addr low = v6("::1:f");
    core::ops::bit::BitOrAssign<Ipv6Addr, const Ipv6Addr*>::bitor_assign(&b, &low);
    EXPECT_EQ(b, v6("fe80:1200::1:f"));
}

}  // namespace
