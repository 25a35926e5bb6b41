/*
 * Runs real TCP connections over loopback to check connecting, accepting, transfers, socket
 * options, error texts and Debug output. The usual pattern binds a listener to port 0, reads the
 * chosen port back with local_addr and connects to it; since the kernel completes the handshake by
 * itself, one thread can connect first and accept later. Descriptor leaks are found by comparing
 * the lowest free descriptor number before and after a call, so nothing else may open or close
 * descriptors in between. The expected error numbers are those of Linux.
 */
#include <vesk/net/tcp.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <string.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <fmt_text.hpp>
#include <gtest/gtest.h>

namespace {

using ::core::io::error::ErrorKind;
using ::core::net::ip_addr::IpAddr;
using ::core::net::ip_addr::Ipv4Addr;
using ::core::net::ip_addr::Ipv6Addr;
using ::core::net::socket_addr::SocketAddr;
using ::core::option::None;
using ::core::time::Duration;
using ::vesk::net::ShutdownDirection;
using ::vesk::net::tcp::TcpListener;
using ::vesk::net::tcp::TcpStream;

::core::Slice<u8> S(const char* s) { return {reinterpret_cast<const u8*>(s), strlen(s)}; }

// Port 0 lets the kernel pick a free port, so tests cannot collide on a fixed one; the real port
// has to be read back from the bound socket.
SocketAddr v4_loopback(u16 port = 0) { return SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(127, 0, 0, 1)), port); }
SocketAddr v6_loopback(u16 port = 0) {
    return SocketAddr::new_(IpAddr::V6(Ipv6Addr::new_(0, 0, 0, 0, 0, 0, 0, 1)), port);
}

// A function that returns a value cannot use ASSERT_TRUE, so a failed bind is recorded with
// EXPECT_TRUE. The cast moves the listener out, and the caller then owns it.
TcpListener listen_on(const SocketAddr& a) {
    auto l = TcpListener::bind(a);
    EXPECT_TRUE(l.is_ok());
    return static_cast<TcpListener&&>(l.value());
}

// The lowest free descriptor number: unchanged across a call that must
// not leak one.
int lowest_free_fd() {
    // dup takes the lowest unused number, and closing it at once leaves the table as it was. With
    // 0 to 4 in use it gives 5; if a call in between leaked a descriptor, the next probe would
    // give 6. Descriptor 0 has to be open for this to work.
    int fd = dup(0);
    close(fd);
    return fd;
}

// A loopback port on which nothing listens (a listener's, closed again).
SocketAddr closed_port(const SocketAddr& family) {
    // The address is read while the listener is still open; the listener is destroyed on return,
    // and from then on a connect to that port is refused.
    TcpListener l = listen_on(family);
    return l.local_addr().value();
}

TEST(TcpStream, EchoesOverBothLoopbacksAndShowsItsEnds) {
    struct Row {
        const char* name;
        SocketAddr bind;
    } rows[] = {{"127.0.0.1", v4_loopback()}, {"[::1]", v6_loopback()}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TcpListener l = listen_on(r.bind);
        SocketAddr at = l.local_addr().value();
        EXPECT_NE(at.port(), 0);
        // Accepting and echoing run on their own thread because the main thread blocks while it
        // waits for the echoed bytes. The lambda uses l by reference, so the thread must be joined
        // before l goes out of scope.
        std::thread echo([&] {
            auto a = l.accept();
            ASSERT_TRUE(a.is_ok());
            // Checks that the accepted descriptor is marked close-on-exec, so it does not pass
            // into a program started by exec. The connecting side is checked in the same way
            // below.
            EXPECT_TRUE(fcntl(a.value().stream.as_raw_fd(), F_GETFD) & FD_CLOEXEC);
            u8 buf[64];
            for (;;) {
                auto n = a.value().stream.read({buf, sizeof buf});
                // A read of 0 bytes means that the peer has shut down its write half. Leaving the
                // loop then destroys the accepted stream, which closes this end.
                if (!n.is_ok() || n.value() == 0) break;
                ASSERT_TRUE(a.value().stream.write_all({buf, n.value()}).is_ok());
            }
        });
        auto c = TcpStream::connect(at);
        ASSERT_TRUE(c.is_ok());
        const TcpStream& s = c.value();
        EXPECT_TRUE(fcntl(s.as_raw_fd(), F_GETFD) & FD_CLOEXEC);
        EXPECT_EQ(s.peer_addr().value(), at);

        // Through the writer and reader interface tables, as compiled code
        // reaches a stream.
        const auto& wt = ::vesk::io::WriteTable<TcpStream>::vtable;
        const auto& rt = ::vesk::io::ReadTable<TcpStream>::vtable;
        TcpStream* p = &c.value();
        ASSERT_TRUE(wt.write_all(p, S("ping ")).is_ok());
        ::vesk::io::IoSlice two[2] = {{reinterpret_cast<const u8*>("po"), 2}, {reinterpret_cast<const u8*>("ng"), 2}};
        ASSERT_TRUE(s.write_vectored({two, 2}).is_ok());
        // "ping " is 5 bytes, and "po" and "ng" add 2 each, which makes 9. read_exact is needed
        // because TCP keeps no message boundaries and may deliver them in several pieces.
        u8 back[9];
        ASSERT_TRUE(rt.read_exact(p, {back, 9}).is_ok());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 9), "ping pong");

        // Doubled braces in the pattern stand for literal ones. The local port is picked by the
        // kernel, so the expected text is built from the stream's own address.
        std::string want = kelm_test::fmt<"TcpStream {{ addr: {:?}, peer: {:?}, fd: {} }}">(
            s.local_addr().value(), at, s.as_raw_fd());
        EXPECT_EQ(kelm_test::fmt<"{:?}">(s), want);
        EXPECT_EQ(kelm_test::fmt<"{:?}">(l), kelm_test::fmt<"TcpListener {{ addr: {:?}, fd: {} }}">(at, l.as_raw_fd()));

        // The shutdown must come before read_to_end: it ends the echo loop, whose close in turn
        // ends the read here. Without it both sides would wait for each other.
        ASSERT_TRUE(s.shutdown(ShutdownDirection::WriteHalf).is_ok());
        ::vesk::io::Vec<u8> rest;
        // All nine echoed bytes were read above, so only the end of the stream is left.
        EXPECT_EQ(s.read_to_end(rest).value(), 0u);  // the echo saw the end and closed
        echo.join();
    }
}

TEST(TcpStream, TheDebugFormOfTheTextIsStable) {
    TcpListener l = listen_on(v4_loopback());
    SocketAddr at = l.local_addr().value();
    auto c = TcpStream::connect(at);
    ASSERT_TRUE(c.is_ok());
    std::string text = kelm_test::fmt<"{:?}">(c.value());
    // Written out as a literal, so that a change in the address format shows up; in the echo test
    // above both sides come from the same formatter. The client's own port is not known
    // beforehand, so the prefix stops in front of it.
    std::string prefix = "TcpStream { addr: 127.0.0.1:";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_NE(text.find(", peer: 127.0.0.1:" + std::to_string(at.port()) + ", fd: " +
                        std::to_string(c.value().as_raw_fd()) + " }"),
              std::string::npos)
        << text;
}

TEST(TcpStream, ConnectFailuresReportTheirErrorAndLeakNothing) {
    SocketAddr nobody = closed_port(v4_loopback());
    // Taken after closed_port has released its listener, so the comparison at the end covers just
    // the three failed attempts.
    int fd = lowest_free_fd();
    auto c = TcpStream::connect(nobody);
    ASSERT_TRUE(c.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(c.error()), "Connection refused (os error 111)");
    // The five seconds are only an upper limit. Loopback refuses the connect right away, and the
    // text must match that of the plain connect.
    auto t = TcpStream::connect_timeout(nobody, Duration::from_secs(5));
    ASSERT_TRUE(t.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(t.error()), "Connection refused (os error 111)");
    // A connect that fails at once reports its own error before the zero
    // time-out is looked at: the kernel refuses a TCP connect to a
    // multicast group without sending anything.
    SocketAddr group = SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(224, 0, 0, 1)), 9);
    auto z = TcpStream::connect_timeout(group, Duration::zero());
    ASSERT_TRUE(z.is_err());
    // An error number shows that the kernel's refusal came through; the message for a zero
    // time-out carries none. The exact number is left open.
    EXPECT_TRUE(z.error().raw_os_error().is_some()) << kelm_test::fmt<"{}">(z.error());
    EXPECT_EQ(lowest_free_fd(), fd);
}

// Whether a loopback connect is finished at once or still pending is up to the kernel, so both
// outcomes are accepted, each with its own checks.
TEST(TcpStream, ConnectTimeoutWithZeroIsRefusedOnlyWhenTheConnectIsPending) {
    TcpListener l = listen_on(v4_loopback());
    int fd = lowest_free_fd();
    auto z = TcpStream::connect_timeout(l.local_addr().value(), Duration::zero());
    if (z.is_err()) {
        EXPECT_EQ(kelm_test::fmt<"{}">(z.error()), "cannot set a 0 duration timeout");
        EXPECT_EQ(lowest_free_fd(), fd);
    } else {
        // A stream that did connect must be back in blocking mode, or its later reads would return
        // early instead of waiting.
        EXPECT_FALSE(fcntl(z.value().as_raw_fd(), F_GETFL) & O_NONBLOCK);
    }
}

TEST(TcpStream, ConnectTimeoutSucceedsInBlockingModeOrTimesOutOnAFullBacklog) {
    TcpListener l = listen_on(v4_loopback());
    SocketAddr at = l.local_addr().value();
    // This stream has to stay alive and unaccepted until the end of the test, as it is the one
    // that fills the accept queue.
    auto ok = TcpStream::connect_timeout(at, Duration::from_secs(5));
    ASSERT_TRUE(ok.is_ok());
    EXPECT_FALSE(fcntl(ok.value().as_raw_fd(), F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(ok.value().peer_addr().value(), at);

    // Shrink the accept queue to one entry, which the connection above
    // (never accepted) fills: the kernel then drops further handshakes and
    // the connect can only time out.
    ASSERT_EQ(listen(l.as_raw_fd(), 0), 0);
    // The first stream already holds its descriptor here, so only one left behind by the timed-out
    // attempt could change the number.
    int fd = lowest_free_fd();
    auto t = TcpStream::connect_timeout(at, Duration::from_millis(200));
    ASSERT_TRUE(t.is_err());
    EXPECT_EQ(t.error().kind(), ErrorKind::TimedOut);
    // The text has no "os error" part, which tells the elapsed limit apart from a failure the
    // kernel reported.
    EXPECT_EQ(kelm_test::fmt<"{}">(t.error()), "connection timed out");
    EXPECT_EQ(lowest_free_fd(), fd);
}

TEST(TcpListener, SecondBindIsAddrInUseButTimeWaitIsNot) {
    TcpListener l = listen_on(v4_loopback());
    SocketAddr at = l.local_addr().value();
    int fd = lowest_free_fd();
    // Linux lets no second socket take a port while another one listens on it, even with address
    // reuse turned on.
    auto again = TcpListener::bind(at);
    ASSERT_TRUE(again.is_err());
    EXPECT_EQ(again.error().kind(), ErrorKind::AddrInUse);
    EXPECT_EQ(kelm_test::fmt<"{}">(again.error()), "Address already in use (os error 98)");
    EXPECT_EQ(lowest_free_fd(), fd);

    {
        // The accepted side closes first, so its end lingers in TIME_WAIT.
        auto c = TcpStream::connect(at);
        ASSERT_TRUE(c.is_ok());
        { auto a = l.accept(); ASSERT_TRUE(a.is_ok()); }
        u8 b;
        // Reading 0 bytes proves that the close of the accepted side has arrived before c closes,
        // which fixes the side that ends up in TIME_WAIT.
        EXPECT_EQ(c.value().read({&b, 1}).value(), 0u);
    }
    { TcpListener gone = static_cast<TcpListener&&>(l); }
    // The listener is gone by now, but a closed connection still lingers on its port. Without
    // address reuse, Linux would refuse this bind as already in use.
    auto rebound = TcpListener::bind(at);
    EXPECT_TRUE(rebound.is_ok());
}

TEST(TcpListener, IncomingYieldsEachConnection) {
    TcpListener l = listen_on(v4_loopback());
    SocketAddr at = l.local_addr().value();
    // Both connections are complete before anything is accepted. They wait in the queue, and the
    // iterator must hand them out in the order they were made.
    auto c1 = TcpStream::connect(at);
    auto c2 = TcpStream::connect(at);
    ASSERT_TRUE(c1.is_ok() && c2.is_ok());
    auto it = l.incoming();
    for (const TcpStream* c : {&c1.value(), &c2.value()}) {
        SCOPED_TRACE(c == &c1.value() ? "first connection" : "second connection");
        auto next = it.next();
        ASSERT_TRUE(next.is_some() && next.value().is_ok());
        // The two ends mirror each other: the peer seen by the accepted stream is the client's
        // local address, which identifies the connection.
        EXPECT_EQ(next.value().value().peer_addr().value(), c->local_addr().value());
    }
    // This form consumes the listener, so l is not used afterwards and the connect below relies on
    // the address saved in at.
    auto owned = static_cast<TcpListener&&>(l).into_incoming();
    auto c3 = TcpStream::connect(at);
    auto third = owned.next();
    ASSERT_TRUE(third.is_some() && third.value().is_ok());
    EXPECT_EQ(third.value().value().peer_addr().value(), c3.value().local_addr().value());
}

TEST(TcpStream, OptionsReadBackWhatWasSet) {
    TcpListener l = listen_on(v6_loopback());
    auto c = TcpStream::connect(l.local_addr().value());
    ASSERT_TRUE(c.is_ok());
    const TcpStream& s = c.value();
    // A healthy connection has no pending socket error, so the call succeeds with nothing in it.
    EXPECT_TRUE(s.take_error().value().is_none());

    ASSERT_TRUE(s.set_nodelay(true).is_ok());
    EXPECT_TRUE(s.nodelay().value());
    ASSERT_TRUE(s.set_keepalive(true).is_ok());
    EXPECT_TRUE(s.keepalive().value());
    ASSERT_TRUE(s.set_keepalive(false).is_ok());
    EXPECT_FALSE(s.keepalive().value());

    // An IPv6 socket keeps IP_TTL and also takes the number as its hop limit.
    ASSERT_TRUE(s.set_ttl(42).is_ok());
    EXPECT_EQ(s.ttl().value(), 42u);
    // The hop limit is read with a plain getsockopt because ttl() just above returned the IP_TTL
    // side of the setting.
    int hops = 0;
    socklen_t len = sizeof hops;
    ASSERT_EQ(getsockopt(s.as_raw_fd(), IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, &len), 0);
    EXPECT_EQ(hops, 42);
    // Linux accepts an IP_TTL from 1 to 255, so 0 is turned down.
    EXPECT_TRUE(s.set_ttl(0).is_err());

    // The kernel's linger setting holds whole seconds: 3 s and 700000000 ns is 3.7 s, which reads
    // back as 3.
    ASSERT_TRUE(s.set_linger(Duration{3, 700000000}).is_ok());
    EXPECT_EQ(s.linger().value().value().secs, 3u);
    ASSERT_TRUE(s.set_linger(None).is_ok());
    EXPECT_TRUE(s.linger().value().is_none());

    // To the kernel a zero time-out means waiting without limit, the opposite of what a caller
    // would expect, so the zero is refused as an error.
    auto zero = s.set_read_timeout(Duration::zero());
    ASSERT_TRUE(zero.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(zero.error()), "cannot set a 0 duration timeout");
    ASSERT_TRUE(s.set_write_timeout(Duration::from_secs(4)).is_ok());
    EXPECT_EQ(s.write_timeout().value().value().secs, 4u);

    ASSERT_TRUE(l.set_ttl(7).is_ok());
    EXPECT_EQ(l.ttl().value(), 7u);
}

TEST(TcpListener, OnlyV6BeforeBindingKeepsIpv4Out) {
    // Set on a socket that is not yet bound, through the descriptor
    // conversions.
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    TcpListener l = TcpListener::from_raw_fd(fd);
    // Linux lets this option change only while the socket is unbound, which is why the test starts
    // from a bare socket instead of bind.
    ASSERT_TRUE(l.set_only_v6(true).is_ok());
    EXPECT_TRUE(l.only_v6().value());
    // Gives the descriptor back without closing it, so the close that follows is the one that
    // releases it.
    EXPECT_EQ(l.into_raw_fd(), fd);
    close(fd);
}

// A pipe end is no socket, so asking for its address fails, and the Debug form must leave the
// field out instead of failing itself.
TEST(TcpListener, DebugWithoutAnAddressShowsOnlyTheDescriptor) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[1]);
    TcpListener l = TcpListener::from_raw_fd(p[0]);
    EXPECT_EQ(kelm_test::fmt<"{:?}">(l), "TcpListener { fd: " + std::to_string(p[0]) + " }");
    // The same descriptor moves from the listener into the stream, so the number in the second
    // text is unchanged.
    TcpStream s = TcpStream(l.into_fd());
    EXPECT_EQ(kelm_test::fmt<"{:?}">(s), "TcpStream { fd: " + std::to_string(p[0]) + " }");
}

TEST(TcpStream, BrokenConnectionIsAnErrorNotASignal) {
    // signal returns the previous handler, so this also checks that SIGPIPE was not ignored
    // before. Under the default action, a write that raised it would end the whole test program.
    ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
    TcpListener l = listen_on(v4_loopback());
    auto c = TcpStream::connect(l.local_addr().value());
    ASSERT_TRUE(c.is_ok());
    {
        auto a = l.accept();
        ASSERT_TRUE(a.is_ok());
        // Linger 0 resets the connection on close.
        ASSERT_TRUE(a.value().stream.set_linger(Duration::zero()).is_ok());
    }
    u8 b;
    (void)c.value().read({&b, 1});  // the reset has arrived
    std::vector<u8> chunk(4096, 'x');
    ::vesk::io::IoSlice one{chunk.data(), chunk.size()};
    bool failed = false;
    // Even tries go through write_vectored and odd ones through write, and the first error ends
    // the loop. Eight tries leave room for the read above having already taken the pending reset
    // error.
    for (int i = 0; i < 8 && !failed; i++) {
        auto w = i % 2 ? c.value().write({chunk.data(), chunk.size()}) : c.value().write_vectored({&one, 1});
        if (w.is_err()) {
            failed = true;
            ErrorKind k = w.error().kind();
            // Which of the two appears depends on whether the reset is still pending at the write
            // or was reported earlier.
            EXPECT_TRUE(k == ErrorKind::BrokenPipe || k == ErrorKind::ConnectionReset)
                << kelm_test::fmt<"{}">(w.error());
        }
    }
    EXPECT_TRUE(failed);
}

TEST(TcpStream, PeekAndTryCloneShareTheConnection) {
    TcpListener l = listen_on(v4_loopback());
    auto c = TcpStream::connect(l.local_addr().value());
    auto a = l.accept();
    ASSERT_TRUE(c.is_ok() && a.is_ok());
    auto twin = c.value().try_clone();
    ASSERT_TRUE(twin.is_ok());
    EXPECT_NE(twin.value().as_raw_fd(), c.value().as_raw_fd());
    ASSERT_TRUE(a.value().stream.write(S("abc")).is_ok());
    u8 buf[3];
    ASSERT_TRUE(a.value().stream.shutdown(ShutdownDirection::WriteHalf).is_ok());
    // Wait for the bytes, then peek leaves them for the other owner.
    ASSERT_TRUE(c.value().set_read_timeout(Duration::from_secs(5)).is_ok());
    // A peek may return before all three bytes are there. It starts at the front of the queue each
    // time, so the count replaces the old one and is not added to it.
    usize seen = 0;
    while (seen < 3) seen = c.value().peek({buf, 3}).value();
    // The clone reads the very bytes the first owner peeked at, which shows that both descriptors
    // lead to one receive queue.
    ASSERT_TRUE(twin.value().read_exact({buf, 3}).is_ok());
    EXPECT_EQ(memcmp(buf, "abc", 3), 0);
    // Duplicated descriptors share their status flags, so the mode set through the clone shows up
    // on the original too.
    ASSERT_TRUE(twin.value().set_nonblocking(true).is_ok());
    EXPECT_TRUE(fcntl(c.value().as_raw_fd(), F_GETFL) & O_NONBLOCK);
}

TEST(TcpListener, AcceptOfAnotherFamilyIsInvalidAndClosesTheConnection) {
    // A Unix-domain listener under the TCP type: its peers have no IP address.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string name = "vesk-tcp-test-" + std::to_string(getpid());
    // The zeroed structure leaves the first path byte at 0, which marks an abstract name on Linux.
    // The process number keeps parallel runs from clashing.
    memcpy(a.sun_path + 1, name.data(), name.size());  // abstract: no file
    // In an abstract name each byte within the length counts, so the length must stop right after
    // the text. For process 4321 the name has 18 characters, and 2 + 1 + 18 gives 21.
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    TcpListener l = TcpListener::from_raw_fd(fd);
    int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), len), 0);
    // Taken after the client socket exists, so the later comparison sees only a descriptor left
    // over from the rejected accept.
    int free_fd = lowest_free_fd();
    auto r = l.accept();
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "invalid argument");
    EXPECT_EQ(lowest_free_fd(), free_fd);
    char b;
    EXPECT_EQ(read(client, &b, 1), 0);  // the accepted end was closed
    close(client);
}

TEST(TcpStream, GenericConnectTriesEachCandidateInOrder) {
    TcpListener l = listen_on(v4_loopback());
    SocketAddr live = l.local_addr().value();
    // The live listener still holds its port, so the kernel has to pick a different one here.
    SocketAddr refused = closed_port(v4_loopback());
    // The kernel turns a TCP connect to a multicast group down at once.
    SocketAddr unreachable = SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(224, 0, 0, 1)), 9);

    // The refused candidate comes first, so success proves that a failure moves on to the next
    // address.
    SocketAddr second_works[] = {refused, live};
    auto c = TcpStream::connect(::core::Slice<SocketAddr>{second_works, 2});
    ASSERT_TRUE(c.is_ok());
    EXPECT_EQ(c.value().peer_addr().value(), live);

    // The two candidates fail with different errors, and the expected text is that of the second:
    // the last failure is the one reported.
    SocketAddr all_fail[] = {unreachable, refused};
    auto last = TcpStream::connect(::core::Slice<SocketAddr>{all_fail, 2});
    ASSERT_TRUE(last.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(last.error()), "Connection refused (os error 111)");

    // A length of 0 makes the list empty. With no attempt there is no connect error to pass on, so
    // a separate message is expected.
    auto none = TcpStream::connect(::core::Slice<SocketAddr>{all_fail, 0});
    ASSERT_TRUE(none.is_err());
    EXPECT_EQ(none.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(kelm_test::fmt<"{}">(none.error()), "could not resolve to any addresses");

    // A text names its address without a lookup; a text that is no
    // address fails in the conversion.
    std::string text = "127.0.0.1:" + std::to_string(live.port());
    ::core::Str t(text.data(), text.size());
    auto by_text = TcpStream::connect(t);
    ASSERT_TRUE(by_text.is_ok());
    EXPECT_EQ(by_text.value().peer_addr().value(), live);
    // The text has no ':', so it already fails when it is split into host and port, before any
    // socket is bound.
    auto bad = TcpListener::bind("no port here");
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(bad.error()), "invalid socket address");
}


}  // namespace
