// Texts and pairs to socket addresses: the numeric forms make no resolver
// call, the malformed ones fail with their own message before any lookup,
// and names go to the resolver ("localhost" and a name under the reserved
// .invalid domain only).
#include <vesk/net/socket_addr.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <core/net.hpp>

#include "fmt_text.hpp"
#include "resolver_count.hpp"

namespace {

using core::io::error::ErrorKind;
using vesk::net::socket_addr::ToSocketAddrs;

// Drains an address iterator by calling next() until it is empty and formats each address on the
// way. The order is kept, so comparing the result also checks the order in which addresses come
// out.
template <class It>
std::vector<std::string> texts(It it) {
    std::vector<std::string> out;
    for (auto a = it.next(); a.is_some(); a = it.next()) out.push_back(kelm_test::fmt<"{}">(*a));
    return out;
}

// Folds both outcomes into one list so that a single comparison covers them: a failed conversion
// becomes one entry starting with "error: ", a successful one the formatted addresses.
template <class T>
std::vector<std::string> addrs(const T& v) {
    auto r = ToSocketAddrs<T>::to_socket_addrs(&v);
    if (r.is_err()) return {"error: " + kelm_test::fmt<"{}">(r.error())};
    // The cast moves the iterator out of the result, since texts takes it by value and uses it up.
    return texts(static_cast<typename ToSocketAddrs<T>::Iter&&>(r.value()));
}

// Passes the length explicitly, so a NUL inside the text reaches the conversion instead of ending
// it early. The borrowed Str needs s only during the call, because the returned strings are
// copies.
std::vector<std::string> text(const std::string& s) { return addrs(core::Str(s.data(), s.size())); }

TEST(ToSocketAddrs, NumericFormsNeedNoLookup) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    };
    // "localhost" has no ':' to split at, so it fails as an address, while the rows with a ':'
    // fail on the port: 65536 is one more than a u16 holds, and "+" has a sign but no digit.
    const Case cases[] = {
        {"127.0.0.1:8080", {"127.0.0.1:8080"}},
        {"[::1]:80", {"[::1]:80"}},
        {"[fe80::1%3]:0", {"[fe80::1%3]:0"}},
        {"localhost", {"error: invalid socket address"}},
        {"localhost:65536", {"error: invalid port value"}},
        {"localhost:", {"error: invalid port value"}},
        {"localhost:+", {"error: invalid port value"}},
        {"localhost:-1", {"error: invalid port value"}},
        {"localhost:8x", {"error: invalid port value"}},
        {"", {"error: invalid socket address"}},
    };
    for (const auto& c : cases) {
        // Resetting for each row ties a resolver call to the text that caused it.
        resolver_count::reset();
        EXPECT_EQ(text(c.in), c.out) << c.in;
        EXPECT_EQ(resolver_count::getaddrinfo_calls, 0) << c.in;
    }

    resolver_count::reset();
    EXPECT_EQ(addrs(std::pair<core::Str, u16>{core::Str("10.0.0.1"), 53}), std::vector<std::string>{"10.0.0.1:53"});
    // With the port held apart, the IPv6 host needs no brackets; they appear only when the address
    // is formatted, as "[fe80::1]:7".
    const std::pair<core::Str, u16> scoped{core::Str("fe80::1"), 7};
    auto v6 = ToSocketAddrs<std::pair<core::Str, u16>>::to_socket_addrs(&scoped);
    ASSERT_TRUE(v6.is_ok());
    auto a = v6.value().next();
    ASSERT_TRUE(a.is_some());
    EXPECT_EQ(kelm_test::fmt<"{}">(*a), "[fe80::1]:7");
    // The host text names no scope, so both extra IPv6 fields must come out as zero.
    EXPECT_EQ(a->v6.flowinfo, 0u);
    EXPECT_EQ(a->v6.scope_id, 0u);
    EXPECT_EQ(resolver_count::getaddrinfo_calls, 0);

    // A NUL in the host fails before the resolver is asked.
    EXPECT_EQ(text(std::string("local\0host:80", 13)),
              std::vector<std::string>{"error: file name contained an unexpected NUL byte"});
    // The length 3 is spelled out because measuring the literal as a C string would stop at the
    // NUL and give the host "a".
    EXPECT_EQ(addrs(std::pair<core::Str, u16>{core::Str("a\0b", 3), 80}),
              std::vector<std::string>{"error: file name contained an unexpected NUL byte"});
    EXPECT_EQ(resolver_count::getaddrinfo_calls, 0);
}

TEST(ToSocketAddrs, NamesGoToTheResolver) {
    resolver_count::reset();
    auto local = text("localhost:80");
    EXPECT_EQ(resolver_count::getaddrinfo_calls, 1);
    // The resolver's list is freed by the time the strings are returned, so the addresses cannot
    // depend on it.
    EXPECT_EQ(resolver_count::freeaddrinfo_calls, 1);  // released once collected
    ASSERT_FALSE(local.empty());
    // How many addresses localhost has depends on the machine, so the test asks only that the IPv4
    // loopback is among them and that each one carries the port.
    bool has_v4 = false;
    for (const auto& s : local) {
        has_v4 = has_v4 || s == "127.0.0.1:80";
        // The size test comes first because size() - 3 would wrap around for a shorter string and
        // make substr throw.
        EXPECT_TRUE(s.size() > 3 && s.substr(s.size() - 3) == ":80") << s;
    }
    EXPECT_TRUE(has_v4);

    // Not a socket address text: split at the last ':' and the numeric
    // IPv6 host goes to the resolver, which accepts it.
    EXPECT_EQ(text("::1:80"), std::vector<std::string>{"[::1]:80"});
    // A plus sign before digits is accepted, unlike the lone "+" among the malformed rows above.
    auto plus = text("localhost:+443");
    ASSERT_FALSE(plus.empty());
    for (const auto& s : plus) EXPECT_EQ(s.substr(s.size() - 4), ":443") << s;

    auto pair = addrs(std::pair<alloc::string::String, u16>{alloc::string::String::from(core::Str("localhost")), 9});
    ASSERT_FALSE(pair.empty());
    EXPECT_EQ(pair.front().substr(pair.front().size() - 2), ":9");

    const core::Str unknown("no-such-host.invalid:80");
    auto r = ToSocketAddrs<core::Str>::to_socket_addrs(&unknown);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::Uncategorized);
    std::string msg = kelm_test::fmt<"{}">(r.error());
    const std::string prefix = "failed to lookup address information: ";
    // The resolver's own wording differs between systems, so only the prefix is compared, along
    // with the fact that something follows it.
    ASSERT_GT(msg.size(), prefix.size()) << msg;
    EXPECT_EQ(msg.substr(0, prefix.size()), prefix);
}

TEST(ToSocketAddrs, DirectValues) {
    resolver_count::reset();
    auto a = core::net::SocketAddr::parse_ascii({reinterpret_cast<const u8*>("1.2.3.4:5"), 9}).value();
    auto b = core::net::SocketAddr::parse_ascii({reinterpret_cast<const u8*>("[::2]:6"), 7}).value();
    EXPECT_EQ(addrs(a), std::vector<std::string>{"1.2.3.4:5"});
    EXPECT_EQ(addrs(b.v6), std::vector<std::string>{"[::2]:6"});
    EXPECT_EQ(addrs(a.v4), std::vector<std::string>{"1.2.3.4:5"});
    // Only the IP part of b is taken, so the port 6 it was parsed with gives way to the 7 of the
    // pair.
    EXPECT_EQ(addrs(std::pair<core::net::IpAddr, u16>{b.ip(), 7}), std::vector<std::string>{"[::2]:7"});
    const core::net::SocketAddr both[] = {a, b};
    EXPECT_EQ(addrs(core::Slice<core::net::SocketAddr>{both, 2}), (std::vector<std::string>{"1.2.3.4:5", "[::2]:6"}));
    EXPECT_EQ(addrs("127.0.0.1:1"), std::vector<std::string>{"127.0.0.1:1"});
    EXPECT_EQ(addrs(alloc::string::String::from(core::Str("[::1]:2"))), std::vector<std::string>{"[::1]:2"});
    EXPECT_EQ(resolver_count::getaddrinfo_calls, 0);
}

}  // namespace
