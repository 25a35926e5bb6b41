// The resolver's list as addresses: every entry carries the lookup's port,
// entries of other families are skipped, and the list is released exactly
// once, also when a malformed entry panics.
#include <vesk/sys/net/connection/socket/lookup.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include <core/net.hpp>

#include "fmt_text.hpp"
#include "panic_text.hpp"
#include "resolver_count.hpp"

// The C library's version as the library sees it, and the resolver
// re-initialisation it asks for after a failed lookup on old versions.
namespace {
const char* libc_version = nullptr;  // null: the real one
int res_init_calls = 0;
}  // namespace

extern "C" const char* gnu_get_libc_version() {
    if (libc_version != nullptr) return libc_version;
    return resolver_count::next_symbol<const char* (*)()>("gnu_get_libc_version")();
}

extern "C" int __res_init() {
    res_init_calls++;
    return resolver_count::next_symbol<int (*)()>("__res_init")();
}

namespace {

using vesk::sys::net::connection::socket::lookup_host;

// Three entries: 1.2.3.4, a Unix-domain one, ::2 (ports in the entries are
// ignored: the lookup's port replaces them).
struct FakeList {
    sockaddr_in a{};
    sockaddr_un u{};
    sockaddr_in6 b{};
    addrinfo e[3]{};

    FakeList() {
        a.sin_family = AF_INET;
        a.sin_port = htons(1111);
        inet_pton(AF_INET, "1.2.3.4", &a.sin_addr);
        u.sun_family = AF_UNIX;
        b.sin6_family = AF_INET6;
        inet_pton(AF_INET6, "::2", &b.sin6_addr);
        b.sin6_scope_id = 5;
        e[0] = {0, AF_INET, SOCK_STREAM, 0, sizeof a, reinterpret_cast<sockaddr*>(&a), nullptr, &e[1]};
        e[1] = {0, AF_UNIX, SOCK_STREAM, 0, sizeof u, reinterpret_cast<sockaddr*>(&u), nullptr, &e[2]};
        e[2] = {0, AF_INET6, SOCK_STREAM, 0, sizeof b, reinterpret_cast<sockaddr*>(&b), nullptr, nullptr};
    }
};

TEST(LookupHost, YieldsIpEntriesWithThePort) {
    FakeList list;
    resolver_count::reset();
    resolver_count::fake_list = &list.e[0];
    {
        auto r = lookup_host(core::Str("anything"), 8080);
        ASSERT_TRUE(r.is_ok());
        std::string got;
        for (auto a = r.value().next(); a.is_some(); a = r.value().next()) got += kelm_test::fmt<"{} ">(*a);
        EXPECT_EQ(got, "1.2.3.4:8080 [::2%5]:8080 ");
        EXPECT_TRUE(r.value().next().is_none());
        EXPECT_EQ(resolver_count::freeaddrinfo_calls, 0);
    }
    EXPECT_EQ(resolver_count::getaddrinfo_calls, 1);
    EXPECT_EQ(resolver_count::freeaddrinfo_calls, 1);
}

TEST(LookupHost, ShortEntryPanicsAndTheListIsStillReleased) {
    FakeList list;
    list.e[2].ai_addrlen = sizeof(sockaddr_in6) - 1;
    resolver_count::reset();
    resolver_count::fake_list = &list.e[0];
    std::string msg = text_test::panic_text([] {
        auto r = lookup_host(core::Str("anything"), 1);
        if (r.is_ok())
            while (r.value().next().is_some()) {
            }
    });
    EXPECT_EQ(msg, "assertion failed: len >= size_of::<c::sockaddr_in6>()");
    EXPECT_EQ(resolver_count::freeaddrinfo_calls, 1);
}

TEST(LookupHost, RealResolver) {
    resolver_count::reset();
    auto r = lookup_host(core::Str("localhost"), 80);
    ASSERT_TRUE(r.is_ok());
    bool v4 = false;
    for (auto a = r.value().next(); a.is_some(); a = r.value().next())
        v4 = v4 || kelm_test::fmt<"{}">(*a) == "127.0.0.1:80";
    EXPECT_TRUE(v4);

    auto bad = lookup_host(core::Str("no-such-host.invalid"), 80);
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(bad.error()).rfind("failed to lookup address information: ", 0), 0u);
}

// Before 2.26 a failed lookup re-reads the resolver configuration; from 2.26
// on, or when the version cannot be read, it does not. Successes never do.
TEST(LookupHost, OldCLibrariesReloadTheResolverAfterAFailure) {
    struct Case {
        const char* version;
        bool ok;
        int reloads;
    };
    const Case cases[] = {
        {"2.25", false, 1}, {"1.99", false, 1}, {"2.26", false, 0}, {"3.0", false, 0},
        {"garbage", false, 0}, {"2.25", true, 0},
    };
    FakeList list;
    for (const auto& c : cases) {
        resolver_count::reset();
        if (c.ok) resolver_count::fake_list = &list.e[0];
        libc_version = c.version;
        res_init_calls = 0;
        auto r = lookup_host(core::Str("no-such-host.invalid"), 80);
        libc_version = nullptr;
        EXPECT_EQ(r.is_ok(), c.ok) << c.version;
        EXPECT_EQ(res_init_calls, c.reloads) << c.version << (c.ok ? " success" : " failure");
    }
}

}  // namespace
