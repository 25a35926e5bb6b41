/*
 * Sends datagrams between Unix sockets bound to paths, to abstract names or to nothing, and
 * compares the data, the reported sender and the control messages that arrive. Temporary
 * directories hold the socket paths. An interposed recvmsg passes calls on to the C library and,
 * when a test sets foreign_sender, relabels one sender as IPv4. That reaches a failure after a
 * successful receive, where descriptors have already been installed and must be closed.
 */
#include <vesk/os/unix/net/datagram.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>
#include <vesk/os/net/linux_ext/addr.hpp>
#include <vesk/os/net/linux_ext/socket.hpp>

#include "std_text.hpp"
#include "temp_dir.hpp"
#include "unix_socket.hpp"

namespace {
// Set by a test: the next recvmsg reports its sender as an IPv4 address.
std::atomic<bool> foreign_sender{false};
}  // namespace

// Runs the real receive first and changes only what it reported, so the data and any descriptors
// have truly arrived by the time the caller sees the odd address.
extern "C" ssize_t recvmsg(int fd, struct msghdr* msg, int flags) {
    using Real = ssize_t (*)(int, struct msghdr*, int);
    // RTLD_NEXT finds the definition behind this one; calling recvmsg by name would recurse. The
    // lookup is done once and kept.
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "recvmsg"));
    ssize_t r = real(fd, msg, flags);
    // The exchange stands last, so a failed receive or one without room for a sender leaves the
    // flag set. When it is taken, it is cleared, and later calls pass unchanged.
    if (r >= 0 && msg->msg_name && foreign_sender.exchange(false)) {
        static_cast<struct sockaddr*>(msg->msg_name)->sa_family = AF_INET;
        // The length must be nonzero as well, since a length of 0 means unnamed and the family
        // would not be read. 16 is the size of an IPv4 socket address.
        msg->msg_namelen = 16;
    }
    return r;
}

namespace {

using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::os::unix::net::addr::SocketAddr;
using ::vesk::os::unix::net::ancillary::SocketAncillary;
using ::vesk::os::unix::net::datagram::UnixDatagram;
using ::vesk::path::Path;
using kelm_test::bytes;
using kelm_test::text;
using AddrExt = ::vesk::os::net::linux_ext::addr::SocketAddrExt<SocketAddr>;
using SockExt = ::vesk::os::net::linux_ext::socket::UnixSocketExt<UnixDatagram>;

TEST(UnixDatagram, SenderOfAnUnboundSocketIsUnnamed) {
    kelm_test::TempDir dir;
    std::string path = dir / "d";
    auto rx = UnixDatagram::bind(Path::new_(bytes(path)));
    auto tx = UnixDatagram::unbound();
    ASSERT_TRUE(rx.is_ok() && tx.is_ok());
    auto sent = tx.value().send_to(bytes("hey"), Path::new_(bytes(path)));
    ASSERT_TRUE(sent.is_ok());
    EXPECT_EQ(sent.value(), 3u);

    u8 buf[8];
    // A peek leaves the datagram queued, so recv_from below gets the same three bytes; a peek that
    // consumed it would leave that call waiting.
    auto peeked = rx.value().peek_from({buf, sizeof buf});
    ASSERT_TRUE(peeked.is_ok());
    auto got = rx.value().recv_from({buf, sizeof buf});
    ASSERT_TRUE(got.is_ok());
    EXPECT_EQ(got.value().count, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "hey");
    EXPECT_TRUE(got.value().addr.is_unnamed());
    EXPECT_EQ(kelm_test::format<"{:?}">(got.value().addr), "(unnamed)");
    EXPECT_EQ(kelm_test::format<"{:?}">(rx.value()),
              "UnixDatagram { fd: FileDesc(OwnedFd { fd: " + std::to_string(rx.value().as_inner().as_raw_fd()) +
                  " }), local: \"" + path + "\" (pathname) }");
}

TEST(UnixDatagram, AbstractNameRoundTrip) {
    // The process id keeps parallel runs apart, because abstract names are shared throughout a
    // network namespace. The final byte 1 is unprintable and shows up as \x01 in the Debug text.
    std::string name = "kelm-test-" + std::to_string(getpid()) + "\x01";
    auto a = AddrExt::from_abstract_name(bytes(name));
    ASSERT_TRUE(a.is_ok());
    auto rx = UnixDatagram::bind_addr(a.value());
    ASSERT_TRUE(rx.is_ok());
    auto local = rx.value().local_addr();
    ASSERT_TRUE(local.is_ok());
    auto back = AddrExt::as_abstract_name(local.value());
    ASSERT_TRUE(back.is_some());
    EXPECT_EQ(text(back.value()), name);
    EXPECT_EQ(kelm_test::format<"{:?}">(local.value()), "\"kelm-test-" + std::to_string(getpid()) + "\\x01\" (abstract)");

    auto tx = UnixDatagram::unbound();
    ASSERT_TRUE(tx.is_ok());
    // Connects to the address the kernel returned, not to the one built above, so local_addr has
    // to preserve the name's exact length.
    ASSERT_TRUE(tx.value().connect_addr(local.value()).is_ok());
    ASSERT_TRUE(tx.value().send(bytes("abs")).is_ok());
    u8 buf[4];
    auto n = rx.value().recv({buf, sizeof buf});
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 3u);
}

TEST(UnixDatagram, SendToAClosedPeerIsTheErrorOfWrite) {
    auto p = UnixDatagram::pair();
    ASSERT_TRUE(p.is_ok());
    // Moved out of the pair, as is the other end below, whose scope closes it at once. The socket
    // left without a peer then gets ECONNREFUSED.
    UnixDatagram a = static_cast<UnixDatagram&&>(p.value().first);
    { UnixDatagram gone = static_cast<UnixDatagram&&>(p.value().second); }
    auto r = a.send(bytes("x"));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error().value_or(0), ECONNREFUSED);
}

TEST(UnixDatagram, AncillaryToAPathReportsSenderAndTruncation) {
    kelm_test::TempDir dir;
    std::string path = dir / "d";
    auto rx = UnixDatagram::bind(Path::new_(bytes(path)));
    auto tx = UnixDatagram::bind(Path::new_(bytes(dir / "tx")));
    ASSERT_TRUE(rx.is_ok() && tx.is_ok());
    // Makes the kernel attach the sender's credentials on arrival, although the sender adds only a
    // descriptor.
    ASSERT_TRUE(SockExt::set_passcred(rx.value(), true).is_ok());
    auto on = SockExt::passcred(rx.value());
    ASSERT_TRUE(on.is_ok());
    EXPECT_TRUE(on.value());

    alignas(8) u8 out_area[64];
    auto out = SocketAncillary::new_({out_area, sizeof out_area});
    int fd = rx.value().as_inner().as_raw_fd();
    ASSERT_TRUE(out.add_fds({&fd, 1}));
    IoSlice data{reinterpret_cast<const u8*>("0123456789"), 10};

    // A refused path sends nothing and leaves the area and its flag alone.
    out.set_received(out.len(), true);
    auto refused = tx.value().send_vectored_with_ancillary_to({&data, 1}, out, Path::new_(bytes(std::string(108, 'x'))));
    ASSERT_TRUE(refused.is_err());
    EXPECT_EQ(kelm_test::format<"{}">(refused.error()), "path must be shorter than SUN_LEN");
    EXPECT_TRUE(out.truncated());
    EXPECT_EQ(out.len(), 24u);

    auto sent = tx.value().send_vectored_with_ancillary_to({&data, 1}, out, Path::new_(bytes(path)));
    ASSERT_TRUE(sent.is_ok());
    EXPECT_EQ(sent.value(), 10u);
    EXPECT_FALSE(out.truncated());

    // Room for the descriptor message of 24 bytes and the credentials of 32, so only the data, 4
    // of 10 bytes, is cut.
    alignas(8) u8 in_area[128];
    auto in = SocketAncillary::new_({in_area, sizeof in_area});
    u8 buf[4];
    IoSliceMut into{buf, sizeof buf};
    auto r = rx.value().recv_vectored_with_ancillary_from({&into, 1}, in);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value().count, 4u);
    EXPECT_TRUE(r.value().truncated);
    EXPECT_FALSE(in.truncated());
    EXPECT_EQ(kelm_test::format<"{:?}">(r.value().addr), "\"" + dir / "tx" + "\" (pathname)");
    auto fds = kelm_test::received_fds(in);
    ASSERT_EQ(fds.size(), 1u);
    close(fds[0]);
    bool creds = false;
    auto m = in.messages();
    for (auto item = m.next(); item.is_some(); item = m.next()) {
        // Skips whatever is not credentials, so the test does not depend on the order in which the
        // kernel places the two messages.
        if (item.value().is_err() || item.value().value().tag !=
                                         ::vesk::os::unix::net::ancillary::AncillaryMessage::Tag::ScmCredentials)
            continue;
        auto c = item.value().value().credentials().next();
        ASSERT_TRUE(c.is_some());
        EXPECT_EQ(c.value().pid, getpid());
        creds = true;
    }
    EXPECT_TRUE(creds);
}

TEST(UnixDatagram, ForeignSenderAddressClosesTheReceivedDescriptors) {
    auto p = UnixDatagram::pair();
    ASSERT_TRUE(p.is_ok());
    alignas(8) u8 out_area[32];
    auto out = SocketAncillary::new_({out_area, sizeof out_area});
    int fd = p.value().first.as_inner().as_raw_fd();
    ASSERT_TRUE(out.add_fds({&fd, 1}));
    IoSlice data{reinterpret_cast<const u8*>("x"), 1};
    ASSERT_TRUE(p.value().first.send_vectored_with_ancillary({&data, 1}, out).is_ok());

    // Counted after the send, while the passed descriptor is only in flight. The receive installs
    // a new one, and the count returns to this value only if the rejection closes it.
    int before = kelm_test::open_fd_count();
    alignas(8) u8 in_area[32];
    auto in = SocketAncillary::new_({in_area, sizeof in_area});
    u8 buf[4];
    IoSliceMut into{buf, sizeof buf};
    foreign_sender = true;
    auto r = p.value().second.recv_vectored_with_ancillary({&into, 1}, in);
    // The flag is used up only when the interposed recvmsg relabels a sender, so this confirms
    // that the error below has the intended cause.
    ASSERT_FALSE(foreign_sender);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(kelm_test::format<"{}">(r.error()), "file descriptor did not correspond to a Unix socket");
    EXPECT_EQ(kelm_test::open_fd_count(), before);
    // The area is emptied too, so no closed descriptor number is left for the caller to use or
    // close again.
    EXPECT_EQ(in.len(), 0u);
}

}  // namespace
