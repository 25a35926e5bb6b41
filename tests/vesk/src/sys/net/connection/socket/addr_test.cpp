// Socket addresses to and from the C forms: the exact bytes handed to the
// kernel, the round trip, the length assertions and other families.
#include <vesk/sys/net/connection/socket/addr.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/un.h>

#include <cstring>

#include <core/net.hpp>

#include "fmt_text.hpp"
#include "panic_text.hpp"

namespace {

using core::net::SocketAddr;
using core::io::error::ErrorKind;
using vesk::sys::net::connection::socket::socket_addr_from_c;
using vesk::sys::net::connection::socket::socket_addr_to_c;

// Parses literal test addresses. A failed EXPECT does not leave the function, so a default address
// is returned and the test goes on.
SocketAddr sa(const char* text) {
    auto r = SocketAddr::parse_ascii({reinterpret_cast<const u8*>(text), strlen(text)});
    EXPECT_TRUE(r.is_ok()) << text;
    return r.is_ok() ? r.value() : SocketAddr{};
}

TEST(SocketAddrC, Ipv4Form) {
    auto c = socket_addr_to_c(sa("192.168.1.2:8080"));
    // 16 is the size of sockaddr_in, and the length tells the caller which member of the result is
    // in use.
    ASSERT_EQ(c.len, 16u);
    EXPECT_EQ(c.v4.sin_family, AF_INET);
    EXPECT_EQ(c.v4.sin_port, htons(8080));
    EXPECT_EQ(c.v4.sin_addr.s_addr, inet_addr("192.168.1.2"));
    // The padding has to be zeroed as well, since all 16 bytes are handed over.
    const unsigned char zero[8] = {};
    EXPECT_EQ(memcmp(c.v4.sin_zero, zero, 8), 0);
    EXPECT_EQ(vesk::sys::net::connection::socket::family_of(sa("1.2.3.4:5")), AF_INET);
}

TEST(SocketAddrC, Ipv6FormAndRoundTrip) {
    SocketAddr a = sa("[fe80::1:2%7]:443");
    // The text form has no place for the flow information, so it is set by hand.
    a.v6.flowinfo = 0x12345;
    auto c = socket_addr_to_c(a);
    ASSERT_EQ(c.len, 28u);
    EXPECT_EQ(c.v6.sin6_family, AF_INET6);
    EXPECT_EQ(c.v6.sin6_port, htons(443));
    // Unlike the port, the flow information is compared without a byte swap: it passes through as
    // stored.
    EXPECT_EQ(c.v6.sin6_flowinfo, 0x12345u);
    EXPECT_EQ(c.v6.sin6_scope_id, 7u);
    in6_addr want;
    ASSERT_EQ(inet_pton(AF_INET6, "fe80::1:2", &want), 1);
    EXPECT_EQ(memcmp(&c.v6.sin6_addr, &want, 16), 0);

    // Besides the scoped address this takes the highest port, port 0, and an IPv4-mapped address
    // that has to come back as IPv6.
    for (SocketAddr x : {a, sa("127.0.0.1:65535"), sa("[::ffff:1.2.3.4]:0")}) {
        SCOPED_TRACE(kelm_test::fmt<"{}">(x));
        auto cx = socket_addr_to_c(x);
        // sockaddr_storage is large enough and suitably aligned for both families.
        sockaddr_storage st{};
        memcpy(&st, cx.as_ptr(), cx.len);
        auto back = socket_addr_from_c(reinterpret_cast<const sockaddr*>(&st), cx.len);
        ASSERT_TRUE(back.is_ok());
        EXPECT_TRUE(back.value() == x);
    }
}

TEST(SocketAddrC, ShortLengthsPanicAndOtherFamiliesFail) {
    sockaddr_storage st{};
    st.ss_family = AF_INET;
    auto p = reinterpret_cast<const sockaddr*>(&st);
    // One byte short of the 16 that the family requires; 27 below is one short of 28.
    EXPECT_EQ(text_test::panic_text([&] { (void)socket_addr_from_c(p, 15); }),
              "assertion failed: len >= size_of::<c::sockaddr_in>()");
    st.ss_family = AF_INET6;
    EXPECT_EQ(text_test::panic_text([&] { (void)socket_addr_from_c(p, 27); }),
              "assertion failed: len >= size_of::<c::sockaddr_in6>()");
    EXPECT_TRUE(socket_addr_from_c(p, 28).is_ok());

    st.ss_family = AF_UNIX;
    // This length exceeds both minimums, so only the family can be the reason for the error.
    auto r = socket_addr_from_c(p, sizeof(sockaddr_un));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "invalid argument");
}

}  // namespace
