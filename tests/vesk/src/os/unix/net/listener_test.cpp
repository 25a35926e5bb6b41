/*
 * Binds Unix listeners to real socket files in temporary directories and talks to them from the
 * same thread. One route to bind takes a path and refuses names that leave no room for a NUL; the
 * other takes a ready address, which may fill all 108 path bytes. Addresses read back from the
 * sockets are compared with the path that was bound. Where a bind must fail, the count of open
 * descriptors is compared before and after, so a socket left open would show.
 */
#include <vesk/os/unix/net/listener.hpp>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "std_text.hpp"
#include "temp_dir.hpp"
#include "unix_socket.hpp"

namespace {

using ::vesk::os::unix::net::addr::SocketAddr;
using ::vesk::os::unix::net::listener::UnixListener;
using ::vesk::os::unix::net::stream::UnixStream;
using ::vesk::path::Path;
using kelm_test::bytes;
using kelm_test::text;

// A path of exactly `n` bytes inside `dir`.
std::string path_of_length(const kelm_test::TempDir& dir, usize n) {
    // The prefix must not be longer than n: the subtraction is unsigned and would wrap to a huge
    // count. With a prefix of 20 bytes and n = 107, 87 letters are appended.
    std::string p = dir / "";
    return p + std::string(n - p.size(), 's');
}

TEST(UnixListener, OnAPathShowsItAcceptsAndEchoes) {
    kelm_test::TempDir dir;
    std::string path = dir / "s";
    auto l = UnixListener::bind(Path::new_(bytes(path)));
    ASSERT_TRUE(l.is_ok());
    // The kernel picks the descriptor number at run time, so the expected Debug text is built from
    // the live one.
    std::string fd = std::to_string(l.value().as_inner().as_raw_fd());
    EXPECT_EQ(kelm_test::format<"{:?}">(l.value()),
              "UnixListener { fd: FileDesc(OwnedFd { fd: " + fd + " }), local: \"" + path + "\" (pathname) }");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    // connect finishes once the connection is queued in the backlog, so one thread can connect
    // first and accept later. Accepting first would block.
    auto c = UnixStream::connect(Path::new_(bytes(path)));
    ASSERT_TRUE(c.is_ok());
    auto incoming = l.value().incoming();
    auto next = incoming.next();
    ASSERT_TRUE(next.is_some() && next.value().is_ok());
    const UnixStream& server = next.value().value();
    EXPECT_EQ(kelm_test::format<"{:?}">(c.value().peer_addr().value()), "\"" + path + "\" (pathname)");
    // The client never bound a name, so its own address is unnamed while its peer's is the path.
    EXPECT_TRUE(c.value().local_addr().value().is_unnamed());

    ASSERT_TRUE(c.value().write_all(bytes("hello")).is_ok());
    u8 got[5];
    ASSERT_TRUE(server.read_exact({got, 5}).is_ok());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 5), "hello");

    // accept reports the (unbound) peer.
    auto c2 = UnixStream::connect(Path::new_(bytes(path)));
    ASSERT_TRUE(c2.is_ok());
    auto acc = l.value().accept();
    ASSERT_TRUE(acc.is_ok());
    EXPECT_TRUE(acc.value().addr.is_unnamed());
}

TEST(UnixListener, PathLengthLimit) {
    kelm_test::TempDir dir;
    // sun_path holds 108 bytes and this route keeps one for the NUL, so 107 is the longest path
    // accepted.
    std::string p107 = path_of_length(dir, 107);
    auto ok = UnixListener::bind(Path::new_(bytes(p107)));
    ASSERT_TRUE(ok.is_ok());
    auto local = ok.value().local_addr();
    ASSERT_TRUE(local.is_ok());
    EXPECT_EQ(text(local.value().as_pathname().value().as_bytes()), p107);

    // Counted while the first listener is open, so only the refused bind can change the number.
    int before = kelm_test::open_fd_count();
    std::string p108 = path_of_length(dir, 108);
    auto refused = UnixListener::bind(Path::new_(bytes(p108)));
    ASSERT_TRUE(refused.is_err());
    EXPECT_EQ(kelm_test::format<"{}">(refused.error()), "path must be shorter than SUN_LEN");
    EXPECT_EQ(access(p108.c_str(), F_OK), -1);
    EXPECT_EQ(kelm_test::open_fd_count(), before);
}

TEST(UnixListener, SecondBindOnALivePathFailsAndClosesItsSocket) {
    kelm_test::TempDir dir;
    std::string path = dir / "s";
    auto first = UnixListener::bind(Path::new_(bytes(path)));
    ASSERT_TRUE(first.is_ok());
    int before = kelm_test::open_fd_count();
    auto second = UnixListener::bind(Path::new_(bytes(path)));
    ASSERT_TRUE(second.is_err());
    // The socket file of the first listener already exists, which is what the kernel reports here.
    EXPECT_EQ(second.error().kind(), core::io::error::ErrorKind::AddrInUse);
    EXPECT_EQ(kelm_test::open_fd_count(), before);
}

TEST(UnixListener, NamesOfTheFull108BytesAreReadWithinTheStructure) {
    // Bound through the C form directly: 108 path bytes and no NUL. The
    // kernel then reports 111 for the name, past the structure.
    kelm_test::TempDir dir;
    std::string path = path_of_length(dir, 108);
    ::vesk::sys::net::connection::socket::unix::domain::SockaddrUn raw{};
    raw.sun_family = AF_UNIX;
    __builtin_memcpy(raw.sun_path, path.data(), 108);
    auto full = SocketAddr::from_parts(raw, sizeof raw);
    ASSERT_TRUE(full.is_ok());
    auto l = UnixListener::bind_addr(full.value());
    ASSERT_TRUE(l.is_ok());

    auto local = l.value().local_addr();
    ASSERT_TRUE(local.is_ok());
    // Of the 111 reported, 2 are the family and 1 is the terminator the kernel counts, which
    // leaves the 108 path bytes.
    EXPECT_EQ(text(local.value().as_pathname().value().as_bytes()), path);
    auto c = UnixStream::connect_addr(full.value());
    ASSERT_TRUE(c.is_ok());
    auto peer = c.value().peer_addr();
    ASSERT_TRUE(peer.is_ok());
    EXPECT_EQ(kelm_test::format<"{:?}">(peer.value()), "\"" + path + "\" (pathname)");
}

}  // namespace
