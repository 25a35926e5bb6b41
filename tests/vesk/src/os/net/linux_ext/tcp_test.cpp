// TCP_QUICKACK and TCP_DEFER_ACCEPT on a connected stream read back what
// was set, the deferral as the kernel rounded it.
#include <vesk/os/net/linux_ext/tcp.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace {

using ::core::net::ip_addr::IpAddr;
using ::core::net::ip_addr::Ipv6Addr;
using ::core::net::socket_addr::SocketAddr;
using ::core::time::Duration;
using ::vesk::net::tcp::TcpListener;
using ::vesk::net::tcp::TcpStream;
using Ext = ::vesk::os::net::linux_ext::tcp::TcpStreamExt;

TEST(TcpStreamExt, QuickackAndDeferAcceptReadBack) {
    auto l = TcpListener::bind(SocketAddr::new_(IpAddr::V6(Ipv6Addr::new_(0, 0, 0, 0, 0, 0, 0, 1)), 0));
    ASSERT_TRUE(l.is_ok());
    auto c = TcpStream::connect(l.value().local_addr().value());
    ASSERT_TRUE(c.is_ok());
    const TcpStream& s = c.value();

    ASSERT_TRUE(Ext::set_quickack(s, false).is_ok());
    EXPECT_FALSE(Ext::quickack(s).value());
    ASSERT_TRUE(Ext::set_quickack(s, true).is_ok());
    EXPECT_TRUE(Ext::quickack(s).value());
    ASSERT_TRUE(Ext::set_deferaccept(s, Duration{u64{1} << 40, 5}).is_ok());
    int raw = 0;
    socklen_t len = sizeof raw;
    ASSERT_EQ(getsockopt(s.as_raw_fd(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &raw, &len), 0);
    EXPECT_GT(raw, 0);  // the kernel rounds the seconds to its retransmission steps
    EXPECT_EQ(Ext::deferaccept(s).value().secs, static_cast<u64>(raw));
}

}  // namespace
