/*
 * Runs connected Unix streams through echoing, peer credentials, half shutdown, descriptor
 * passing, timeouts and socket marks, and checks how connecting fails. Most tests make a pair of
 * connected ends, so one thread can write at one end and then read at the other. Where the kernel
 * refuses something the OS error number is compared; where the library refuses before asking it,
 * the message is.
 */
#include <vesk/os/unix/net/stream.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "std_text.hpp"
#include "temp_dir.hpp"
#include "unix_socket.hpp"

namespace {

using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::os::unix::net::ancillary::SocketAncillary;
using ::vesk::os::unix::net::stream::UnixStream;
using ::vesk::path::Path;
using kelm_test::bytes;

std::string fd_text(const UnixStream& s) { return "FileDesc(OwnedFd { fd: " + std::to_string(s.as_inner().as_raw_fd()) + " })"; }

TEST(UnixStream, PairEchoesShowsUnnamedEndsAndKnowsItsPeer) {
    auto p = UnixStream::pair();
    ASSERT_TRUE(p.is_ok());
    const UnixStream& a = p.value().first;
    const UnixStream& b = p.value().second;
    EXPECT_EQ(kelm_test::format<"{:?}">(a), "UnixStream { fd: " + fd_text(a) + ", local: (unnamed), peer: (unnamed) }");
    // Close-on-exec is a flag of the descriptor, not of the open file, hence F_GETFD and not
    // F_GETFL.
    EXPECT_TRUE(fcntl(a.as_inner().as_raw_fd(), F_GETFD) & FD_CLOEXEC);

    ASSERT_TRUE(a.write_all(bytes("ping")).is_ok());
    u8 got[4];
    ASSERT_TRUE(b.read_exact({got, 4}).is_ok());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), "ping");

    auto cred = b.peer_cred();
    ASSERT_TRUE(cred.is_ok());
    // getpid never gives 0, so a missing pid fails the comparison too.
    EXPECT_EQ(cred.value().pid.value_or(0), getpid());
    EXPECT_EQ(cred.value().uid, getuid());
    EXPECT_EQ(cred.value().gid, getgid());

    // Ending only the write half gives b its end of file while a stays open; without it
    // read_to_end would wait forever. The four bytes were already read, so nothing is left.
    ASSERT_TRUE(a.shutdown(::vesk::sys::net::connection::socket::unix::ShutdownDirection::WriteHalf).is_ok());
    ::vesk::io::Vec<u8> rest;
    auto n = b.read_to_end(rest);
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 0u);
}

TEST(UnixStream, ConnectFailuresLeaveNothingOpen) {
    kelm_test::TempDir dir;
    int before = kelm_test::open_fd_count();
    // A row with a nonzero err is compared by errno and may leave text null; a row with err 0 is
    // compared by text.
    struct Row {
        const char* name;
        std::string path;
        int err;           // expected errno, or 0 for a fixed message
        const char* text;  // the fixed message
    };
    // The temporary directory itself serves as the existing path that is no socket. The 108
    // letters break the limit by themselves, however short the directory's own path is.
    const Row rows[] = {
        {"no such socket file", dir / "absent", ENOENT, nullptr},
        {"a file that is no socket", dir.path(), ECONNREFUSED, nullptr},
        {"path too long", dir / std::string(108, 'l'), 0, "path must be shorter than SUN_LEN"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = UnixStream::connect(Path::new_(bytes(r.path)));
        ASSERT_TRUE(s.is_err());
        if (r.err) {
            EXPECT_EQ(s.error().raw_os_error().value_or(0), r.err);
        } else {
            EXPECT_EQ(kelm_test::format<"{}">(s.error()), r.text);
        }
        EXPECT_EQ(kelm_test::open_fd_count(), before);
    }
}

TEST(UnixStream, PassedPipeDescriptorArrivesCloseOnExec) {
    auto p = UnixStream::pair();
    ASSERT_TRUE(p.is_ok());
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // The bytes wait in the pipe's buffer, so reading them back later proves that the received
    // descriptor refers to this same pipe.
    ASSERT_EQ(write(pipe_fds[1], "piped", 5), 5);
    close(pipe_fds[1]);

    // Control messages begin with a header that needs 8-byte alignment on 64-bit Linux. One
    // descriptor takes a 16-byte header and a 4-byte number, padded to 24, so 32 bytes are enough.
    alignas(8) u8 out_area[32];
    auto out = SocketAncillary::new_({out_area, sizeof out_area});
    ASSERT_TRUE(out.add_fds({&pipe_fds[0], 1}));
    // A stream socket needs at least one byte of ordinary data to carry descriptors along.
    IoSlice data{reinterpret_cast<const u8*>("fd"), 2};
    auto sent = p.value().first.send_vectored_with_ancillary({&data, 1}, out);
    ASSERT_TRUE(sent.is_ok());
    EXPECT_EQ(sent.value(), 2u);
    // The message in flight holds its own reference to the read end, so the pipe outlives this
    // close.
    close(pipe_fds[0]);

    alignas(8) u8 in_area[32];
    auto in = SocketAncillary::new_({in_area, sizeof in_area});
    u8 buf[8];
    IoSliceMut into{buf, sizeof buf};
    auto n = p.value().second.recv_vectored_with_ancillary({&into, 1}, in);
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 2u);
    auto fds = kelm_test::received_fds(in);
    ASSERT_EQ(fds.size(), 1u);
    // pipe() made the original without this flag, so it must have been set on receipt.
    EXPECT_TRUE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    // Zero-filled and longer than the five bytes read, so the text ends in a NUL for the
    // comparison.
    char text[8] = {};
    EXPECT_EQ(read(fds[0], text, sizeof text), 5);
    EXPECT_STREQ(text, "piped");
    close(fds[0]);
}

TEST(UnixStream, TimeoutsAreSetPerDirection) {
    auto p = UnixStream::pair();
    ASSERT_TRUE(p.is_ok());
    const UnixStream& s = p.value().first;
    ASSERT_TRUE(s.set_read_timeout(core::time::Duration::from_secs(2)).is_ok());
    auto r = s.read_timeout();
    ASSERT_TRUE(r.is_ok() && r.value().is_some());
    EXPECT_EQ(r.value().value().as_secs(), 2u);
    auto w = s.write_timeout();
    ASSERT_TRUE(w.is_ok());
    EXPECT_FALSE(w.value().is_some());
    // To the kernel a zero timeout means waiting without limit, so a zero duration is refused
    // instead of being passed on.
    auto zero = s.set_write_timeout(core::time::Duration::zero());
    ASSERT_TRUE(zero.is_err());
    EXPECT_EQ(kelm_test::format<"{}">(zero.error()), "cannot set a 0 duration timeout");
}

TEST(UnixStream, SetMarkReachesTheKernel) {
    auto p = UnixStream::pair();
    ASSERT_TRUE(p.is_ok());
    auto r = p.value().first.set_mark(7);
    // An error without an OS number becomes 0 here, which matches neither accepted errno.
    if (r.is_err() && r.error().raw_os_error().value_or(0) == ENOPROTOOPT)
        GTEST_SKIP() << "the emulator refuses SO_MARK with ENOPROTOOPT";
    // Setting a mark needs CAP_NET_ADMIN; without it the kernel says EPERM.
    if (r.is_err()) EXPECT_EQ(r.error().raw_os_error().value_or(0), EPERM);
}

}  // namespace
