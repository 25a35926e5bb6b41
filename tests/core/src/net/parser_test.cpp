// The address grammars: what each entry accepts, the error each entry
// reports, and a bounded random-text run that checks the parsers never read
// past their input and agree with the C library's inet_pton.
#include <core/net/parser.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <core/fmt/builder.hpp>
#include <core/net.hpp>

#include "fmt_sink.hpp"

namespace {

using core::net::AddrParseError;
using core::net::IpAddr;
using core::net::Ipv4Addr;
using core::net::Ipv6Addr;
using core::net::SocketAddr;
using core::net::SocketAddrV4;
using core::net::SocketAddrV6;
using core::net::parser::AddrGrammar;
using fmt_test::render;

// Feeds fixed tables and random text to the parse_ascii entries of six address types and checks
// both the values and the errors. Text passes through bytes, which borrows the string's storage
// without copying, and parse then calls the entry of the requested type. Accepted values are
// compared by field or through groups, while a rejected text must carry the grammar tag of the
// entry that was called. The random test bypasses these helpers: it takes its text from
// near_address and builds its own exact-length slice.
core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

// The type is named by the caller and auto passes on whatever result that entry returns. A literal
// argument becomes a temporary string that lives until the end of the caller's full expression,
// long enough for the slice made from it here.
template <class T>
auto parse(const std::string& s) {
    return T::parse_ascii(bytes(s));
}

// All eight groups are printed in lower-case hex with no compression, so the parser is checked
// apart from the zero-run rules of Display: "::1" gives "0:0:0:0:0:0:0:1".
std::string groups(const Ipv6Addr& a) {
    std::string out;
    for (usize i = 0; i < 8; i++) {
        // The longest piece is a colon with four hex digits, 5 characters plus the terminator, so
        // it fits in 8 bytes.
        char b[8];
        snprintf(b, sizeof b, "%s%x", i ? ":" : "", a.segment(i));
        out += b;
    }
    return out;
}

TEST(AddrParser, Ipv4Grammar) {
    struct Case {
        const char* text;
        bool ok;
        u8 o[4];
    };
    // Exactly four decimal octets are accepted, each at most 255 and without a leading zero,
    // though a plain 0 is fine. Nothing may stand before or after them, not even a space.
    const Case cases[] = {
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"127.0.0.1", true, {127, 0, 0, 1}},
        {"1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"01.2.3.4", false, {}},
        {"1.2.3.04", false, {}},
        {"1.2.3.256", false, {}},
        {"1.2.3.0004", false, {}},
        {"1..2.3", false, {}},
        {" 1.2.3.4", false, {}},
        {"1.2.3.4 ", false, {}},
        {"", false, {}},
        {"1.2.3.", false, {}},
        {"0000000000001.2.3.4", false, {}},  // over 15 bytes
    };
    for (const auto& c : cases) {
        auto r = parse<Ipv4Addr>(c.text);
        // This has to be an ASSERT: the lines below read the value or the error according to c.ok,
        // which fits the result only if both agree.
        ASSERT_EQ(r.is_ok(), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(r.value(), Ipv4Addr::new_(c.o[0], c.o[1], c.o[2], c.o[3])) << c.text;
        else EXPECT_EQ(r.error().grammar, AddrGrammar::Ipv4Addr) << c.text;
    }
}

TEST(AddrParser, Ipv6Grammar) {
    struct Case {
        const char* text;
        const char* groups;  // null: must fail
    };
    const Case cases[] = {
        {"::", "0:0:0:0:0:0:0:0"},
        {"::1", "0:0:0:0:0:0:0:1"},
        {"1::", "1:0:0:0:0:0:0:0"},
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
        {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
        {"1:2::7:8", "1:2:0:0:0:0:7:8"},
        {"::ffff:1.2.3.4", "0:0:0:0:0:ffff:102:304"},
        {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
        {"1:2:3:4:5::1.2.3.4", "1:2:3:4:5:0:102:304"},
        {"0000:0000:0000:0000:0000:0000:0000:0001", "0:0:0:0:0:0:0:1"},
        {"FFFF::", "ffff:0:0:0:0:0:0:0"},
        {"aBcD:EF01::", "abcd:ef01:0:0:0:0:0:0"},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {":1::", nullptr},
        {"1:::2", nullptr},
        {"1::2::3", nullptr},
        {"1.2.3.4::", nullptr},
        {"1:2:3:4:5:6::1.2.3.4", nullptr},
        {"1:2:3:4:5:6:7:1.2.3.4", nullptr},
        {"12345::", nullptr},
        {"1::2:", nullptr},
        {":", nullptr},
        {"1:2:3:4:5:6:7", nullptr},
        {"::1.2.3.04", nullptr},
        {"fe80::1%2", nullptr},
        {"127.0.0.1", nullptr},
        {"g::", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto r = parse<Ipv6Addr>(c.text);
        ASSERT_EQ(r.is_ok(), c.groups != nullptr) << c.text;
        // A null groups pointer marks a row that must fail, so it is tested before being used as
        // the expected text.
        if (c.groups) EXPECT_EQ(groups(r.value()), c.groups) << c.text;
        else EXPECT_EQ(r.error().grammar, AddrGrammar::Ipv6Addr) << c.text;
    }
}

TEST(AddrParser, SocketAddressGrammars) {
    // Unlike an IPv4 octet, a port may have leading zeros, and it is still read as decimal: "0080"
    // is 80.
    auto v4 = parse<SocketAddrV4>("1.2.3.4:0080");
    ASSERT_TRUE(v4.is_ok());
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ(v4.value(), (SocketAddrV4{Ipv4Addr::new_(1, 2, 3, 4), 80}));

    struct V6Case {
        const char* text;
        bool ok;
        u32 scope;
        u16 port;
    };
    // Brackets and a port are both required. The scope is a decimal number that must fit 32 bits,
    // so 4294967295 passes and 4294967296 fails; a name such as eth0 or an empty scope is refused.
    // The port limit is 65535.
    const V6Case v6_cases[] = {
        {"[::1]:8080", true, 0, 8080},
        {"[fe80::1%2]:80", true, 2, 80},
        {"[::1%0]:80", true, 0, 80},
        {"[::1%4294967295]:65535", true, 4294967295u, 65535},
        {"[::1%4294967296]:80", false, 0, 0},
        {"[::1]", false, 0, 0},
        {"::1:80", false, 0, 0},
        {"[::1%eth0]:80", false, 0, 0},
        {"[::1%]:80", false, 0, 0},
        {"[::1]:65536", false, 0, 0},
        {"[::1]:", false, 0, 0},
        {"[1.2.3.4]:80", false, 0, 0},
    };
    for (const auto& c : v6_cases) {
        auto r = parse<SocketAddrV6>(c.text);
        ASSERT_EQ(r.is_ok(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(r.error().grammar, AddrGrammar::SocketAddrV6) << c.text;
            // A failed row has no value to read, so the field checks below are skipped.
            continue;
        }
        EXPECT_EQ(r.value().scope_id, c.scope) << c.text;
        EXPECT_EQ(r.value().port, c.port) << c.text;
        // None of these texts gives flow information, so the field has to come out as 0.
        EXPECT_EQ(r.value().flowinfo, 0u) << c.text;
    }

    // The IPv4 form is tried first, the IPv6 one only when it does not match.
    auto a = parse<SocketAddr>("127.0.0.1:1");
    ASSERT_TRUE(a.is_ok());
    EXPECT_TRUE(a.value().is_ipv4());
    auto b = parse<SocketAddr>("[::1]:1");
    ASSERT_TRUE(b.is_ok());
    EXPECT_FALSE(b.value().is_ipv4());
    EXPECT_EQ(b.value().port(), 1);
}

TEST(AddrParser, EachEntryReportsItsOwnGrammar) {
    struct Case {
        const char* entry;
        AddrParseError err;
        const char* message;
    };
    // The error is taken without looking at is_ok first, so each row of the table must use a text
    // that its entry rejects.
    auto err_of = [](auto r) { return r.error(); };
    const Case cases[] = {
        {"IpAddr 1.2.3.04", err_of(parse<IpAddr>("1.2.3.04")), "invalid IP address syntax"},
        {"Ipv4Addr 01.2.3.4", err_of(parse<Ipv4Addr>("01.2.3.4")), "invalid IPv4 address syntax"},
        {"Ipv6Addr fe80::1%2", err_of(parse<Ipv6Addr>("fe80::1%2")), "invalid IPv6 address syntax"},
        {"SocketAddr [::1]", err_of(parse<SocketAddr>("[::1]")), "invalid socket address syntax"},
        {"SocketAddrV4 1.2.3.4", err_of(parse<SocketAddrV4>("1.2.3.4")), "invalid IPv4 socket address syntax"},
        {"SocketAddrV4 :65536", err_of(parse<SocketAddrV4>("1.2.3.4:65536")), "invalid IPv4 socket address syntax"},
        {"SocketAddrV6 [::1]:65536", err_of(parse<SocketAddrV6>("[::1]:65536")),
         "invalid IPv6 socket address syntax"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(core::fmt::format_args<"{}">(c.err)), c.message) << c.entry;

    // The message goes through pad: width, alignment and precision apply.
    AddrParseError e{AddrGrammar::Ipv4Addr};
    // The message has 27 characters, so width 30 with right alignment puts three spaces in front.
    EXPECT_EQ(render(core::fmt::format_args<"[{:>30}]">(e)), "[   invalid IPv4 address syntax]");
    EXPECT_EQ(render(core::fmt::format_args<"[{:.7}]">(e)), "[invalid]");
}

TEST(AddrParser, AlternativesAndLeftovers) {
    // A first alternative that matches with input left over fails the entry.
    auto r = parse<IpAddr>("1.2.3.4:5");
    ASSERT_TRUE(r.is_err());
    // The error names the entry that was called, not the IPv4 alternative that matched the first
    // part of the text.
    EXPECT_EQ(r.error().grammar, AddrGrammar::IpAddr);
    auto v4 = parse<IpAddr>("127.0.0.1");
    ASSERT_TRUE(v4.is_ok());
    EXPECT_TRUE(v4.value().is_ipv4());
    auto v6 = parse<IpAddr>("::1");
    ASSERT_TRUE(v6.is_ok());
    EXPECT_FALSE(v6.value().is_ipv4());

    // from_str gives the same results as parse_ascii.
    auto s = core::str::traits::FromStr<SocketAddrV6>::from_str(core::Str("[fe80::1%2]:80"));
    ASSERT_TRUE(s.is_ok());
    EXPECT_EQ(s.value().scope_id, 2u);
    // The trailing space is refused here too: from_str does not trim.
    EXPECT_TRUE(core::str::traits::FromStr<Ipv4Addr>::from_str(core::Str("1.2.3.4 ")).is_err());
}

// Texts near the grammars: random bytes over the alphabet, or the printed
// form of a random address (zero-heavy, sometimes with a dotted tail)
// with up to two random edits. Each text sits in a heap block of its exact
// length, so a read past the end is caught under the sanitizers. The C
// library's inet_pton serves as the oracle for the two address grammars.
std::string near_address(std::mt19937_64& rng) {
    // The colon stands three times in the alphabet, which makes it three times as likely as any
    // other character and brings random text closer to IPv6 forms.
    const char alphabet[] = "0123456789abcdefABCDEF.:::[]%";
    std::string s;
    if (rng() % 4 == 0) {
        usize len = rng() % 48;
        // Subtracting 1 leaves out the terminating NUL. Picked as a character, it would end the
        // text early for inet_pton, which reads a C string, but not for the parsers, which are
        // given a length.
        for (usize i = 0; i < len; i++) s += alphabet[rng() % (sizeof alphabet - 1)];
        return s;
    }
    char buf[INET6_ADDRSTRLEN];
    if (rng() % 3 == 0) {
        unsigned char b[4];
        for (auto& x : b) x = static_cast<unsigned char>(rng() % 3 == 0 ? 0 : rng());
        s = inet_ntop(AF_INET, b, buf, sizeof buf);
    } else {
        unsigned char b[16];
        for (usize i = 0; i < 16; i += 2) {
            // The high byte goes first because inet_ntop reads the address in network order.
            u16 g = rng() % 2 ? 0 : static_cast<u16>(rng());
            b[i] = static_cast<unsigned char>(g >> 8);
            b[i + 1] = static_cast<unsigned char>(g);
        }
        s = inet_ntop(AF_INET6, b, buf, sizeof buf);
    }
    // Zero, one or two edits are made, so about a third of the printed addresses stay unchanged
    // and should be accepted.
    for (int edits = static_cast<int>(rng() % 3); edits > 0; edits--) {
        // The position may equal the length. An insertion then appends, while erasing and
        // replacing do nothing because of their own bounds checks.
        usize at = s.empty() ? 0 : rng() % (s.size() + 1);
        char c = alphabet[rng() % (sizeof alphabet - 1)];
        switch (rng() % 3) {
            case 0: s.insert(s.begin() + static_cast<long>(at), c); break;
            case 1: if (at < s.size()) s.erase(at, 1); break;
            default: if (at < s.size()) s[at] = c; break;
        }
    }
    return s;
}

TEST(AddrParser, RandomTextStaysInBoundsAndAgreesWithInetPton) {
    std::mt19937_64 rng(42);
    int accepted = 0;
    for (int iter = 0; iter < 200000; iter++) {
        std::string s = near_address(rng);
        // An empty text still allocates one byte, but the slice made from it below has length 0.
        std::unique_ptr<char[]> text(new char[s.size() ? s.size() : 1]);
        // No terminator is copied, so a parser that relied on one would run off the block. The
        // inet_pton calls below use the string itself, which does have one.
        memcpy(text.get(), s.data(), s.size());
        core::Slice<u8> in{reinterpret_cast<const u8*>(text.get()), s.size()};
        auto v4 = Ipv4Addr::parse_ascii(in);
        auto v6 = Ipv6Addr::parse_ascii(in);
        // The three socket address calls after this one have no counterpart in inet_pton; their
        // results are dropped and they run for the bounds check alone.
        auto ip = IpAddr::parse_ascii(in);
        (void)SocketAddr::parse_ascii(in);
        (void)SocketAddrV4::parse_ascii(in);
        (void)SocketAddrV6::parse_ascii(in);

        unsigned char c4[4], c6[16];
        bool pton4 = inet_pton(AF_INET, s.c_str(), c4) == 1;
        bool pton6 = inet_pton(AF_INET6, s.c_str(), c6) == 1;
        // Agreement is asserted before the octets are compared, so value is read only from a
        // result that succeeded.
        ASSERT_EQ(v4.is_ok(), pton4) << s;
        ASSERT_EQ(v6.is_ok(), pton6) << s;
        if (pton4) ASSERT_EQ(memcmp(v4.value().octets_, c4, 4), 0) << s;
        if (pton6) ASSERT_EQ(memcmp(v6.value().octets_, c6, 16), 0) << s;
        // The combined entry must accept exactly what one of the two single grammars accepts.
        ASSERT_EQ(ip.is_ok(), pton4 || pton6) << s;
        accepted += pton4 || pton6;
    }
    // The bound is a quarter of the 200000 texts. Without it, a generator that produced almost
    // nothing valid would leave the value comparisons idle while the test still passed.
    EXPECT_GT(accepted, 50000);  // the run reached the accepting paths
}

}  // namespace
