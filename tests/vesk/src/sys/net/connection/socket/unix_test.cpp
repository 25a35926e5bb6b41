/*
 * Exercises the socket wrapper against the real kernel, using Unix-domain pairs for data, shutdown
 * and time-outs and loopback IPv4 sockets for addresses, pending errors and options. Small helpers
 * build a connected pair or a listener and hand over ownership; the sockets close when they go out
 * of scope. Most tests confirm a setting by reading it back or by its effect on the other end, and
 * two check the time conversions without a socket.
 */
#include <vesk/sys/net/connection/socket/unix.hpp>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fmt_text.hpp>
#include <gtest/gtest.h>

#include "panic_text.hpp"

namespace {

namespace sock = ::vesk::sys::net::connection::socket::unix;
using ::core::io::error::ErrorKind;
using ::core::option::None;
using ::core::time::Duration;
using sock::ShutdownDirection;
using sock::Socket;
using sock::SockAddrBuf;

::core::Slice<u8> S(const char* s) { return {reinterpret_cast<const u8*>(s), strlen(s)}; }

// Moves the pair out of the result, so the caller owns both ends. The cast is needed because
// value() names an object that still exists.
sock::SocketPair stream_pair() {
    auto p = Socket::new_pair(AF_UNIX, SOCK_STREAM);
    EXPECT_TRUE(p.is_ok());
    return static_cast<sock::SocketPair&&>(p.value());
}

// The masked bit is converted to bool; the flag belongs to the descriptor, not to the socket
// behind it.
bool cloexec(i32 fd) { return fcntl(fd, F_GETFD) & FD_CLOEXEC; }

// Makes a single read and cuts the string to the count received. An empty result without a test
// failure therefore means end of stream, provided n is not 0.
std::string read_some(const Socket& s, usize n) {
    std::string out(n, '\0');
    auto r = s.read({reinterpret_cast<u8*>(out.data()), n});
    EXPECT_TRUE(r.is_ok());
    out.resize(r.is_ok() ? r.value() : 0);
    return out;
}

TEST(Socket, PairCarriesDataThroughEveryReadForm) {
    auto [a, b] = stream_pair();
    EXPECT_TRUE(cloexec(a.as_raw_fd()) && cloexec(b.as_raw_fd()));

    ASSERT_EQ(a.send(S("hello")).value(), 5u);
    u8 buf[8];
    // The same 5 bytes are read again on the next line, which fails if peek had consumed them.
    ASSERT_EQ(b.peek({buf, 8}).value(), 5u);  // peek leaves the bytes queued
    EXPECT_EQ(read_some(b, 8), "hello");

    ASSERT_EQ(a.write(S("plain")).value(), 5u);
    u8 raw[8] = {};
    // filled starts at 0 and moves on by the bytes received, which is how this form reports its
    // count.
    auto cur = ::core::io::borrowed_buf::BorrowedBuf::uninit(raw, 8);
    ASSERT_TRUE(b.read_buf(cur).is_ok());
    EXPECT_EQ(cur.filled, 5u);
    EXPECT_EQ(memcmp(raw, "plain", 5), 0);

    ::vesk::io::IoSlice out[2] = {{reinterpret_cast<const u8*>("ab"), 2}, {reinterpret_cast<const u8*>("cde"), 3}};
    ASSERT_EQ(a.write_vectored({out, 2}).value(), 5u);
    u8 x[2], y[8];
    ::vesk::io::IoSliceMut in[2] = {{x, 2}, {y, 8}};
    // The buffers fill in order: 2 of the 5 bytes go to x and the other 3 to y, though the sender
    // had split them the same way only by its own choice.
    ASSERT_EQ(b.read_vectored({in, 2}).value(), 5u);
    EXPECT_EQ(memcmp(x, "ab", 2), 0);
    EXPECT_EQ(memcmp(y, "cde", 3), 0);
}

TEST(Socket, VectoredWritePassesAtMost1024Buffers) {
    auto [a, b] = stream_pair();
    std::vector<u8> bytes(1500, 'v');
    std::vector<::vesk::io::IoSlice> bufs;
    // One byte per buffer makes the byte count equal to the number of buffers passed: 1024 of
    // 1500. The entries point into bytes, which must not grow while they are in use.
    for (auto& c : bytes) bufs.push_back({&c, 1});
    auto n = a.write_vectored({bufs.data(), bufs.size()});
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 1024u);
}

TEST(Socket, ClosedPeerIsAnErrorNotASignal) {
    // SIGPIPE keeps its default action here: a send without MSG_NOSIGNAL
    // would end the test program.
    ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
    auto p = stream_pair();
    { Socket gone = static_cast<Socket&&>(p.second); }
    auto r = p.first.send(S("x"));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::BrokenPipe);
    ::vesk::io::IoSlice one{reinterpret_cast<const u8*>("y"), 1};
    // The vectored write is a separate path and has to suppress the signal too.
    auto v = p.first.write_vectored({&one, 1});
    ASSERT_TRUE(v.is_err());
    EXPECT_EQ(v.error().kind(), ErrorKind::BrokenPipe);
}

TEST(Socket, ShutdownWriteHalfIsEndOfStreamForThePeer) {
    auto [a, b] = stream_pair();
    ASSERT_TRUE(a.send(S("tail")).is_ok());
    // Data queued before the shutdown is still delivered; only the read after it sees the end.
    ASSERT_TRUE(a.shutdown(ShutdownDirection::WriteHalf).is_ok());
    EXPECT_EQ(read_some(b, 8), "tail");
    EXPECT_EQ(read_some(b, 8), "");
    // The other direction still works and the descriptor stays open.
    ASSERT_TRUE(b.send(S("back")).is_ok());
    EXPECT_EQ(read_some(a, 8), "back");
    // The enumerators are compared with the C constants because their numeric values have to
    // match.
    EXPECT_EQ(static_cast<int>(ShutdownDirection::ReadHalf), SHUT_RD);
    EXPECT_EQ(static_cast<int>(ShutdownDirection::BothHalves), SHUT_RDWR);
}

TEST(Socket, NonblockingModeIsSharedWithClones) {
    auto [a, b] = stream_pair();
    // The clone has its own descriptor but shares the open file description, where O_NONBLOCK is
    // kept. Setting it through c therefore changes reads on b, and clearing it through b shows on
    // c.
    auto c = b.try_clone();
    ASSERT_TRUE(c.is_ok());
    // Numbers 0 to 2 are kept for the standard streams.
    EXPECT_GE(c.value().as_raw_fd(), 3);
    EXPECT_NE(c.value().as_raw_fd(), b.as_raw_fd());
    EXPECT_TRUE(cloexec(c.value().as_raw_fd()));
    ASSERT_TRUE(c.value().set_nonblocking(true).is_ok());
    u8 buf[4];
    auto r = b.read({buf, 4});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::WouldBlock);
    ASSERT_TRUE(b.set_nonblocking(false).is_ok());
    EXPECT_FALSE(fcntl(c.value().as_raw_fd(), F_GETFL) & O_NONBLOCK);
}

// A loopback listener on a kernel-chosen port, in raw C form.
struct Loopback {
    Socket listener;
    sockaddr_in addr;
};

// The address is bound with port 0 and then read back, so the returned sockaddr_in holds the port
// the kernel chose. The listener is moved to the caller, and the port stops listening once that
// socket is destroyed.
Loopback listen_loopback() {
    auto s = Socket::new_(AF_INET, SOCK_STREAM);
    EXPECT_TRUE(s.is_ok());
    Socket l = static_cast<Socket&&>(s.value());
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_TRUE(l.bind(&a, sizeof a).is_ok());
    EXPECT_TRUE(l.listen(8).is_ok());
    SockAddrBuf got;
    EXPECT_TRUE(l.socket_addr(got).is_ok());
    EXPECT_EQ(got.len, sizeof(sockaddr_in));
    // Copied as bytes, since the buffer holds the address in raw form.
    memcpy(&a, got.storage, sizeof a);
    return {static_cast<Socket&&>(l), a};
}

TEST(Socket, AcceptGivesACloseOnExecSocketAndThePeerAddress) {
    auto [l, a] = listen_loopback();
    auto c = Socket::new_(AF_INET, SOCK_STREAM);
    ASSERT_TRUE(c.is_ok());
    // This finishes before accept is called: the kernel completes the handshake and queues the
    // connection in the listen backlog.
    ASSERT_TRUE(c.value().connect(&a, sizeof a).is_ok());
    SockAddrBuf peer;
    auto acc = l.accept(peer);
    ASSERT_TRUE(acc.is_ok());
    EXPECT_TRUE(cloexec(acc.value().as_raw_fd()));
    ASSERT_EQ(peer.len, sizeof(sockaddr_in));
    SockAddrBuf local;
    ASSERT_TRUE(c.value().socket_addr(local).is_ok());
    // The address reported by accept has to be the client's own local address; peer_addr on the
    // accepted socket then gives it a second time.
    EXPECT_EQ(memcmp(peer.storage, local.storage, sizeof(sockaddr_in)), 0);
    SockAddrBuf other;
    ASSERT_TRUE(acc.value().peer_addr(other).is_ok());
    EXPECT_EQ(memcmp(other.storage, local.storage, sizeof(sockaddr_in)), 0);
}

TEST(Socket, PendingErrorIsTakenOnce) {
    auto s = Socket::new_(AF_INET, SOCK_STREAM);
    ASSERT_TRUE(s.is_ok());
    // A new socket has no pending error, so success with None is expected, not a failure.
    auto e = s.value().take_error();
    ASSERT_TRUE(e.is_ok());
    EXPECT_TRUE(e.value().is_none());

    // A port nobody listens on: the one of a listener that is closed again.
    sockaddr_in closed;
    { closed = listen_loopback().addr; }
    // Non-blocking, so that the refusal can arrive later as a pending error instead of as the
    // result of connect.
    ASSERT_TRUE(s.value().set_nonblocking(true).is_ok());
    auto c = s.value().connect(&closed, sizeof closed);
    // Loopback may refuse at once or only after EINPROGRESS, so both courses are accepted.
    if (c.is_err() && c.error().raw_os_error().value_or(0) == EINPROGRESS) {
        fd_set w;
        FD_ZERO(&w);
        FD_SET(s.value().as_raw_fd(), &w);
        timeval tv{5, 0};
        // A finished connect makes the socket writable, whether it succeeded or failed. The limit
        // of 5 seconds keeps a lost answer from hanging the test.
        ASSERT_EQ(select(s.value().as_raw_fd() + 1, nullptr, &w, nullptr, &tv), 1);
        auto pending = s.value().take_error();
        ASSERT_TRUE(pending.is_ok() && pending.value().is_some());
        EXPECT_EQ(pending.value().value().raw_os_error().value_or(0), ECONNREFUSED);
        // Reading SO_ERROR clears it, so the second call finds nothing.
        EXPECT_TRUE(s.value().take_error().value().is_none());
    } else {
        ASSERT_TRUE(c.is_err());
        EXPECT_EQ(c.error().raw_os_error().value_or(0), ECONNREFUSED);
    }
}

TEST(Socket, IntOptionsAndFailures) {
    auto s = Socket::new_(AF_INET, SOCK_STREAM);
    ASSERT_TRUE(s.is_ok());
    const Socket& k = s.value();
    EXPECT_FALSE(k.flag(SOL_SOCKET, SO_KEEPALIVE).value());
    ASSERT_TRUE(k.set_flag(SOL_SOCKET, SO_KEEPALIVE, true).is_ok());
    EXPECT_TRUE(k.flag(SOL_SOCKET, SO_KEEPALIVE).value());
    ASSERT_TRUE(k.set_u32_opt(SOL_SOCKET, SO_SNDBUF, 65536).is_ok());
    // At least, not exactly: Linux doubles the requested buffer size for its own bookkeeping.
    EXPECT_GE(k.u32_opt(SOL_SOCKET, SO_SNDBUF).value(), 65536u);
    // An option number the kernel does not know, to show that its error code comes through.
    auto bad = k.int_opt(SOL_SOCKET, 0x7fff);
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(bad.error().raw_os_error().value_or(0), ENOPROTOOPT);
}

// A timeval of 0 would mean no time-out at all, so a present duration that rounds down to nothing
// becomes 1 us. Otherwise nanoseconds are cut: 999999 ns gives 999 us.
TEST(Socket, TimevalOfPresentTimeouts) {
    struct Row {
        const char* name;
        Duration d;
        i64 sec, usec;
    } rows[] = {
        {"1 ns rounds up to 1 us", {0, 1}, 0, 1},
        {"1500 ns truncates to 1 us", {0, 1500}, 0, 1},
        {"999 ns is still 1 us", {0, 999}, 0, 1},
        {"seconds keep their nanos truncated", {2, 999999}, 2, 999},
        {"whole seconds only", {7, 0}, 7, 0},
        {"seconds capped at i64 max", {~u64{0}, 0}, 0x7FFFFFFFFFFFFFFF, 0},
    };
    for (const Row& r : rows) {
        sock::Timeval t = sock::timeval_of(r.d);
        EXPECT_EQ(t.sec, r.sec) << r.name;
        EXPECT_EQ(t.usec, r.usec) << r.name;
    }
}

TEST(Socket, TimeoutsRoundTripAndRefuseZero) {
    auto [a, b] = stream_pair();
    // The argument selects the direction: true is the read side, false the write side. A new
    // socket has neither set.
    EXPECT_TRUE(a.timeout(true).value().is_none());
    ASSERT_TRUE(a.set_timeout(Duration{2, 500000000}, true).is_ok());
    auto r = a.timeout(true);
    ASSERT_TRUE(r.is_ok() && r.value().is_some());
    EXPECT_EQ(r.value().value().secs, 2u);
    EXPECT_EQ(r.value().value().nanos, 500000000u);
    EXPECT_TRUE(a.timeout(false).value().is_none());  // the write side is separate

    // The kernel takes zero as no time-out, so a zero duration is refused with an error; None is
    // the way to clear one.
    auto z = a.set_timeout(Duration{0, 0}, false);
    ASSERT_TRUE(z.is_err());
    EXPECT_EQ(z.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(kelm_test::fmt<"{}">(z.error()), "cannot set a 0 duration timeout");
    EXPECT_TRUE(a.timeout(false).value().is_none());  // nothing was set

    ASSERT_TRUE(a.set_timeout(None, true).is_ok());
    EXPECT_TRUE(a.timeout(true).value().is_none());

    // A read time-out makes a read without data fail instead of blocking.
    ASSERT_TRUE(b.set_timeout(Duration{0, 20000000}, true).is_ok());
    u8 buf[1];
    auto w = b.read({buf, 1});
    ASSERT_TRUE(w.is_err());
    EXPECT_EQ(w.error().kind(), ErrorKind::WouldBlock);
}

TEST(Socket, TimeoutReadBackCarriesAndPanicsOnOverflow) {
    // 2500000 us are 2 s and 500000 us, so 3 s becomes 5 s and 500000000 ns.
    Duration d = sock::duration_of(3, 2500000);
    EXPECT_EQ(d.secs, 5u);
    EXPECT_EQ(d.nanos, 500000000u);
    // -1 read as unsigned is the largest u64, and the carry of one second from 1000000 us
    // overflows it.
    EXPECT_EQ(text_test::panic_text([] { sock::duration_of(-1, 1000000); }), "overflow in Duration::new");
}

// SO_LINGER holds whole seconds in an int, so fractions are dropped and 2^40 s is cut to
// 2147483647.
TEST(Socket, LingerKeepsWholeSeconds) {
    auto s = Socket::new_(AF_INET, SOCK_STREAM);
    ASSERT_TRUE(s.is_ok());
    const Socket& k = s.value();
    EXPECT_TRUE(k.linger().value().is_none());
    struct Row {
        const char* name;
        Duration d;
        u64 secs;
    } rows[] = {{"3.7 s keeps 3", {3, 700000000}, 3}, {"2^40 s is capped", {u64{1} << 40, 0}, 0x7FFFFFFF}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(k.set_linger(r.d).is_ok());
        auto l = k.linger();
        ASSERT_TRUE(l.is_ok() && l.value().is_some());
        EXPECT_EQ(l.value().value().secs, r.secs);
        EXPECT_EQ(l.value().value().nanos, 0u);
        // Read past the wrapper, to see that l_onoff is exactly 1 and not just non-zero.
        struct linger raw {};
        socklen_t len = sizeof raw;
        ASSERT_EQ(getsockopt(k.as_raw_fd(), SOL_SOCKET, SO_LINGER, &raw, &len), 0);
        EXPECT_EQ(raw.l_onoff, 1);
    }
    // None switches lingering off again, which is read back as None and not as a time of 0.
    ASSERT_TRUE(k.set_linger(None).is_ok());
    EXPECT_TRUE(k.linger().value().is_none());
}

TEST(Socket, DatagramReceiveReportsTheSender) {
    auto s = Socket::new_(AF_INET, SOCK_DGRAM);
    auto t = Socket::new_(AF_INET, SOCK_DGRAM);
    ASSERT_TRUE(s.is_ok() && t.is_ok());
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(s.value().bind(&a, sizeof a).is_ok());
    // Both binds use port 0, so the two sockets get different ports from the same address struct.
    ASSERT_TRUE(t.value().bind(&a, sizeof a).is_ok());
    SockAddrBuf sa;
    ASSERT_TRUE(s.value().socket_addr(sa).is_ok());
    ASSERT_EQ(t.value().send_to(S("dgram"), sa.storage, sa.len).value(), 5u);
    u8 buf[16];
    SockAddrBuf from;
    // MSG_PEEK leaves the datagram queued, so the next call without flags receives the same 5
    // bytes and fills in the sender again.
    ASSERT_EQ(s.value().recv_from_with_flags({buf, 16}, MSG_PEEK, from).value(), 5u);
    ASSERT_EQ(s.value().recv_from_with_flags({buf, 16}, 0, from).value(), 5u);
    EXPECT_EQ(memcmp(buf, "dgram", 5), 0);
    SockAddrBuf ta;
    ASSERT_TRUE(t.value().socket_addr(ta).is_ok());
    // The length is compared first because it bounds the memcmp that follows.
    ASSERT_EQ(from.len, ta.len);
    EXPECT_EQ(memcmp(from.storage, ta.storage, ta.len), 0);
}

}  // namespace
