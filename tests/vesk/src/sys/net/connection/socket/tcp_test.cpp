#include <vesk/sys/net/connection/socket.hpp>

#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

// A seam in front of connect(2): with `interrupt` set, the first call is
// passed to the kernel and then reported as interrupted, as when a signal
// arrives during a connect that completes anyway.
namespace seam {
inline int interrupt = 0;
inline bool refuse_with_eintr = false;  // report EINTR without calling the kernel
inline int calls = 0;
}  // namespace seam

// A second seam records the last option value handed to setsockopt.
namespace seam {
inline int opt_level = 0, opt_name = 0;
inline unsigned char opt_value[32];
inline socklen_t opt_len = 0;
}  // namespace seam

extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t len) {
    using Fn = int (*)(int, int, int, const void*, socklen_t);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "setsockopt"));
    seam::opt_level = level, seam::opt_name = name, seam::opt_len = len;
    memcpy(seam::opt_value, value, len < sizeof seam::opt_value ? len : sizeof seam::opt_value);
    return real(fd, level, name, value, len);
}

extern "C" int connect(int fd, const struct sockaddr* a, socklen_t len) {
    using Fn = int (*)(int, const struct sockaddr*, socklen_t);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "connect"));
    seam::calls++;
    if (seam::refuse_with_eintr) {
        errno = EINTR;
        return -1;
    }
    int r = real(fd, a, len);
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

TEST(SocketOptions, TheKernelGetsTheCappedValues) {
    auto l = sock::TcpListener::bind_::inner(SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(127, 0, 0, 1)), 0));
    ASSERT_TRUE(l.is_ok());
    auto c = sock::TcpStream::connect_::inner(l.value().socket_addr().value());
    ASSERT_TRUE(c.is_ok());
    const sock::TcpStream& s = c.value();

    ASSERT_TRUE(s.set_deferaccept(Duration{u64{1} << 40, 999}).is_ok());
    EXPECT_EQ(seam::opt_level, IPPROTO_TCP);
    EXPECT_EQ(seam::opt_name, TCP_DEFER_ACCEPT);
    int secs;
    memcpy(&secs, seam::opt_value, sizeof secs);
    EXPECT_EQ(secs, 2147483647);

    struct LingerRow {
        const char* name;
        ::core::option::Option<Duration> d;
        int onoff, secs;
    } lingers[] = {{"3.7 s", Duration{3, 700000000}, 1, 3},
                   {"2^40 s", Duration{u64{1} << 40, 0}, 1, 2147483647},
                   {"absent", ::core::option::None, 0, 0}};
    for (const LingerRow& r : lingers) {
        ASSERT_TRUE(s.set_linger(r.d).is_ok()) << r.name;
        ASSERT_EQ(seam::opt_name, SO_LINGER) << r.name;
        struct linger got;
        memcpy(&got, seam::opt_value, sizeof got);
        EXPECT_EQ(got.l_onoff, r.onoff) << r.name;
        EXPECT_EQ(got.l_linger, r.secs) << r.name;
    }

    struct TimeoutRow {
        const char* name;
        ::core::option::Option<Duration> d;
        i64 sec, usec;
    } timeouts[] = {{"1 ns", Duration{0, 1}, 0, 1},
                    {"1500 ns", Duration{0, 1500}, 0, 1},
                    {"2^64 - 1 s", Duration{~u64{0}, 0}, 0x7FFFFFFFFFFFFFFF, 0},
                    {"absent clears", ::core::option::None, 0, 0}};
    for (const TimeoutRow& r : timeouts) {
        ASSERT_TRUE(s.set_read_timeout(r.d).is_ok()) << r.name;
        ASSERT_EQ(seam::opt_name, SO_RCVTIMEO) << r.name;
        ASSERT_EQ(seam::opt_len, sizeof(struct timeval)) << r.name;
        struct timeval got;
        memcpy(&got, seam::opt_value, sizeof got);
        EXPECT_EQ(got.tv_sec, r.sec) << r.name;
        EXPECT_EQ(got.tv_usec, r.usec) << r.name;
    }
    EXPECT_TRUE(s.read_timeout().value().is_none());
}

}  // namespace
