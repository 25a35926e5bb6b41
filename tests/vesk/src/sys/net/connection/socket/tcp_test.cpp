/*
 * Tests how TCP and UDP connects deal with EINTR, and how the remaining time becomes a poll
 * time-out. A replacement connect in this program counts the calls and can report an interruption,
 * either after the kernel has really connected or without asking it. The tests set these switches
 * right before the call they examine and clear them afterwards, since they are shared by the whole
 * program.
 */
#include <vesk/sys/net/connection/socket.hpp>

#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

// A seam in front of connect(2): with `interrupt` set, the first call is
// passed to the kernel and then reported as interrupted, as when a signal
// arrives during a connect that completes anyway.
namespace seam {
// How many successful connects are still to be reported as interrupted.
inline int interrupt = 0;
inline bool refuse_with_eintr = false;  // report EINTR without calling the kernel
inline int calls = 0;
}  // namespace seam

extern "C" int connect(int fd, const struct sockaddr* a, socklen_t len) {
    using Fn = int (*)(int, const struct sockaddr*, socklen_t);
    // Looked up once; RTLD_NEXT finds the library's connect behind this one.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "connect"));
    seam::calls++;
    if (seam::refuse_with_eintr) {
        errno = EINTR;
        return -1;
    }
    int r = real(fd, a, len);
    // Only a connect that succeeded is turned into EINTR. A real failure, EINPROGRESS included,
    // passes unchanged and uses up nothing.
    if (r == 0 && seam::interrupt > 0) {
        seam::interrupt--;
        errno = EINTR;
        return -1;
    }
    return r;
}

namespace {

namespace sock = ::vesk::sys::net::connection::socket;
using ::core::net::ip_addr::IpAddr;
using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::socket_addr::SocketAddr;
using ::core::time::Duration;

// Anything between 0 and 1 ms becomes 1, because a time-out of 0 makes poll return at once. Above
// that, fractions are cut: 1999999 ns gives 1.
TEST(ConnectTimeout, PollTimeFollowsTheRemainingTime) {
    struct Row {
        const char* name;
        Duration remaining;
        i32 ms;
    } rows[] = {
        {"500 us polls 1 ms", {0, 500000}, 1},
        {"1 ns polls 1 ms", {0, 1}, 1},
        {"1.9999 ms truncates", {0, 1999999}, 1},
        {"2.5 s", {2, 500000000}, 2500},
        {"10^10 s is capped at the int maximum", {10000000000ull, 0}, 2147483647},
        {"the largest Duration saturates", {~u64{0}, 999999999}, 2147483647},
    };
    for (const Row& r : rows) EXPECT_EQ(sock::poll_timeout_ms(r.remaining), r.ms) << r.name;
}

TEST(TcpConnect, AnInterruptedConnectIsIssuedAgainAndIsConnectedCountsAsSuccess) {
    // Port 0 lets the kernel choose a free one, which is read back below.
    auto l = sock::TcpListener::bind_::inner(SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(127, 0, 0, 1)), 0));
    ASSERT_TRUE(l.is_ok());
    SocketAddr at = l.value().socket_addr().value();
    seam::calls = 0;
    seam::interrupt = 1;
    auto s = sock::TcpStream::connect_::inner(at);
    seam::interrupt = 0;
    ASSERT_TRUE(s.is_ok());
    EXPECT_EQ(seam::calls, 2);  // the second call met EISCONN
    EXPECT_EQ(s.value().peer_addr().value(), at);

    // The UDP connect retries as well; its second call simply succeeds.
    auto u = sock::UdpSocket::bind_::inner(SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(127, 0, 0, 1)), 0));
    ASSERT_TRUE(u.is_ok());
    seam::calls = 0;
    seam::interrupt = 1;
    ASSERT_TRUE(sock::UdpSocket::connect_::inner(u.value(), at).is_ok());
    EXPECT_EQ(seam::calls, 2);
}

TEST(ConnectTimeout, AnInterruptedConnectIsNotRetriedAndClosesTheSocket) {
    auto l = sock::TcpListener::bind_::inner(SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(127, 0, 0, 1)), 0));
    ASSERT_TRUE(l.is_ok());
    // dup returns the lowest free number, so closing it again tells which descriptor the next
    // socket will get. If the failed connect left its socket open, the second dup would return a
    // different one.
    int fd = dup(0);
    close(fd);
    seam::calls = 0;
    seam::refuse_with_eintr = true;
    auto s = sock::TcpStream::connect_timeout(l.value().socket_addr().value(), Duration::from_secs(1));
    seam::refuse_with_eintr = false;
    ASSERT_TRUE(s.is_err());
    EXPECT_EQ(s.error().kind(), ::core::io::error::ErrorKind::Interrupted);
    EXPECT_EQ(seam::calls, 1);
    int again = dup(0);
    EXPECT_EQ(again, fd);
    close(again);
}

}  // namespace
