/*
 * Exchanges real datagrams over loopback and checks the addressed and the connected way of using a
 * UDP socket, its options, multicast membership and error reports. Sockets are bound to port 0,
 * and their real addresses are read back before a peer sends to them or connects. One thread is
 * enough, because the kernel queues a datagram until the receiver asks for it. Multicast depends
 * on the machine, so that test is skipped where joining a group fails.
 */
#include <vesk/net/udp.hpp>

#include <fcntl.h>
#include <string.h>

#include <string>

#include <fmt_text.hpp>
#include <gtest/gtest.h>

namespace {

using ::core::io::error::ErrorKind;
using ::core::net::ip_addr::IpAddr;
using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::ip_addr::Ipv6Addr;
using ::core::net::socket_addr::SocketAddr;
using ::core::time::Duration;
using ::vesk::net::udp::UdpSocket;

::core::Slice<u8> S(const char* s) { return {reinterpret_cast<const u8*>(s), strlen(s)}; }

SocketAddr v4_loopback() { return SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(127, 0, 0, 1)), 0); }
SocketAddr v6_loopback() { return SocketAddr::new_(IpAddr::V6(Ipv6Addr::new_(0, 0, 0, 0, 0, 0, 0, 1)), 0); }

// Moves the socket out of the result to the caller. A failed bind is only recorded here, as
// ASSERT_TRUE does not work in a function that returns a value.
UdpSocket bound(const SocketAddr& a) {
    auto s = UdpSocket::bind(a);
    EXPECT_TRUE(s.is_ok());
    return static_cast<UdpSocket&&>(s.value());
}

TEST(UdpSocket, SendToAndReceiveFromOverBothLoopbacks) {
    struct Row {
        const char* name;
        SocketAddr at;
    } rows[] = {{"127.0.0.1", v4_loopback()}, {"[::1]", v6_loopback()}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both bind the same address with port 0, so the kernel gives each a port of its own.
        UdpSocket a = bound(r.at), b = bound(r.at);
        EXPECT_TRUE(fcntl(a.as_raw_fd(), F_GETFD) & FD_CLOEXEC);
        SocketAddr aa = a.local_addr().value(), ba = b.local_addr().value();
        ASSERT_EQ(b.send_to(S("hello"), aa).value(), 5u);
        u8 buf[16];
        // Peeking leaves the datagram in the queue, so the recv_from below must deliver the same 5
        // bytes and the same sender again.
        auto p = a.peek_from({buf, sizeof buf});
        ASSERT_TRUE(p.is_ok());
        EXPECT_EQ(p.value().len, 5u);
        EXPECT_EQ(p.value().addr, ba);
        auto got = a.recv_from({buf, sizeof buf});
        ASSERT_TRUE(got.is_ok());
        EXPECT_EQ(got.value().len, 5u);
        EXPECT_EQ(got.value().addr, ba);
        EXPECT_EQ(memcmp(buf, "hello", 5), 0);
    }
}

TEST(UdpSocket, ConnectedSocketsUseSendAndRecv) {
    UdpSocket a = bound(v4_loopback()), b = bound(v4_loopback());
    SocketAddr aa = a.local_addr().value();
    // Never connected: no peer, but the Debug form still has addr and fd.
    auto none = b.peer_addr();
    ASSERT_TRUE(none.is_err());
    EXPECT_EQ(none.error().kind(), ErrorKind::NotConnected);
    EXPECT_EQ(kelm_test::fmt<"{:?}">(b),
              kelm_test::fmt<"UdpSocket {{ addr: {:?}, fd: {} }}">(b.local_addr().value(), b.as_raw_fd()));

    // Connecting a UDP socket only fixes its peer and sends nothing. Each side has to do it before
    // it can use send or recv without an address.
    ASSERT_TRUE(b.connect(aa).is_ok());
    EXPECT_EQ(b.peer_addr().value(), aa);
    ASSERT_TRUE(a.connect(b.local_addr().value()).is_ok());
    ASSERT_EQ(b.send(S("one")).value(), 3u);
    ASSERT_EQ(b.send(S("two")).value(), 3u);
    u8 buf[8];
    // One datagram is returned per call, even though the 8-byte buffer could hold both: "one" is
    // peeked and then received, and "two" comes separately rather than as 6 joined bytes.
    ASSERT_EQ(a.peek({buf, 8}).value(), 3u);
    ASSERT_EQ(a.recv({buf, 8}).value(), 3u);
    EXPECT_EQ(memcmp(buf, "one", 3), 0);
    ASSERT_EQ(a.recv({buf, 8}).value(), 3u);
    EXPECT_EQ(memcmp(buf, "two", 3), 0);

    // A read time-out ends a receive that gets nothing.
    ASSERT_TRUE(a.set_read_timeout(Duration::from_millis(20)).is_ok());
    // The kernel keeps time-outs in clock ticks. 20 ms is a whole number of them at the usual
    // rates, such as 2 at 100 Hz or 5 at 250 Hz, so it reads back unchanged.
    EXPECT_EQ(a.read_timeout().value().value().as_millis(), 20u);
    auto late = a.recv({buf, 8});
    ASSERT_TRUE(late.is_err());
    // An expired receive time-out reaches the caller as EAGAIN, the same error a non-blocking
    // socket gives, hence WouldBlock and not TimedOut.
    EXPECT_EQ(late.error().kind(), ErrorKind::WouldBlock);
    auto zero = a.set_write_timeout(Duration::zero());
    ASSERT_TRUE(zero.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(zero.error()), "cannot set a 0 duration timeout");
}

TEST(UdpSocket, BroadcastAndMulticastOptionsReadBack) {
    UdpSocket s = bound(v4_loopback());
    // The starting values are checked first, broadcast off and multicast loop on, so that each
    // setter is seen to change something.
    EXPECT_FALSE(s.broadcast().value());
    ASSERT_TRUE(s.set_broadcast(true).is_ok());
    EXPECT_TRUE(s.broadcast().value());
    EXPECT_TRUE(s.multicast_loop_v4().value());
    ASSERT_TRUE(s.set_multicast_loop_v4(false).is_ok());
    EXPECT_FALSE(s.multicast_loop_v4().value());
    ASSERT_TRUE(s.set_multicast_ttl_v4(9).is_ok());
    EXPECT_EQ(s.multicast_ttl_v4().value(), 9u);
    // The unicast limit is separate from the multicast one; with 33 against 9, a getter that read
    // the wrong option would show.
    ASSERT_TRUE(s.set_ttl(33).is_ok());
    EXPECT_EQ(s.ttl().value(), 33u);
    // An IPv4 socket has no IPv6 options.
    EXPECT_TRUE(s.multicast_loop_v6().is_err());

    UdpSocket six = bound(v6_loopback());
    // Loopback of multicast starts switched on, so turning it off comes first; setting it to true
    // straight away would prove nothing.
    ASSERT_TRUE(six.set_multicast_loop_v6(false).is_ok());
    EXPECT_FALSE(six.multicast_loop_v6().value());
    ASSERT_TRUE(six.set_multicast_loop_v6(true).is_ok());
    EXPECT_TRUE(six.multicast_loop_v6().value());
}

TEST(UdpSocket, JoinsAndLeavesMulticastGroups) {
    UdpSocket s = bound(SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(0, 0, 0, 0)), 0));
    Ipv4Addr group = Ipv4Addr::new_(239, 255, 42, 99), any = Ipv4Addr::new_(0, 0, 0, 0);
    auto j = s.join_multicast_v4(group, Ipv4Addr::new_(127, 0, 0, 1));
    if (j.is_err()) {
        // Loopback without multicast routing: the kernel finds no device.
        GTEST_SKIP() << "no multicast on loopback here: " << kelm_test::fmt<"{}">(j.error());
    }
    // Joining the same group on the same interface again is refused by the kernel as an address in
    // use.
    auto twice = s.join_multicast_v4(group, Ipv4Addr::new_(127, 0, 0, 1));
    ASSERT_TRUE(twice.is_err());
    EXPECT_EQ(twice.error().kind(), ErrorKind::AddrInUse);
    ASSERT_TRUE(s.leave_multicast_v4(group, Ipv4Addr::new_(127, 0, 0, 1)).is_ok());
    EXPECT_TRUE(s.leave_multicast_v4(group, any).is_err());  // no longer a member

    UdpSocket six = bound(SocketAddr::new_(IpAddr::V6(Ipv6Addr::new_(0, 0, 0, 0, 0, 0, 0, 0)), 0));
    // An ff02 group is valid on a single link only, so the interface has to be named; IPv6 does
    // this by index, where the IPv4 calls above use an address.
    Ipv6Addr g6 = Ipv6Addr::new_(0xff02, 0, 0, 0, 0, 0, 0, 0x4242);
    auto j6 = six.join_multicast_v6(g6, 1);  // the loopback device's index
    if (j6.is_err()) GTEST_SKIP() << "no IPv6 multicast on loopback: " << kelm_test::fmt<"{}">(j6.error());
    EXPECT_TRUE(six.leave_multicast_v6(g6, 1).is_ok());
    EXPECT_TRUE(six.leave_multicast_v6(g6, 1).is_err());
}

TEST(UdpSocket, SecondBindOfTheSameAddressFailsWithoutLeaking) {
    UdpSocket a = bound(v4_loopback());
    // dup returns the lowest free number, which is released again at once. Getting the same number
    // after the failed bind shows that its socket was closed.
    int fd = dup(0);
    close(fd);
    auto b = UdpSocket::bind(a.local_addr().value());
    ASSERT_TRUE(b.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(b.error()), "Address already in use (os error 98)");
    int again = dup(0);
    EXPECT_EQ(again, fd);
    close(again);
}

}  // namespace
