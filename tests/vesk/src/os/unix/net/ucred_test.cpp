/*
 * Reads peer credentials through raw descriptors and compares them with the process's own ids,
 * which both ends of a socketpair must report. A pipe end is the failing case: a valid descriptor,
 * but not a socket.
 */
#include <vesk/os/unix/net/ucred.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(PeerCred, BothEndsOfAPairAreThisProcess) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    for (int fd : fds) {
        SCOPED_TRACE(fd == fds[0] ? "first end" : "second end");
        auto c = ::vesk::os::unix::net::ucred::peer_cred(fd);
        ASSERT_TRUE(c.is_ok());
        // The pid is optional, so its presence is asserted before value() is taken.
        ASSERT_TRUE(c.value().pid.is_some());
        EXPECT_EQ(c.value().pid.value(), getpid());
        EXPECT_EQ(c.value().uid, getuid());
        EXPECT_EQ(c.value().gid, getgid());
    }
    close(fds[0]);
    close(fds[1]);
}

TEST(PeerCred, NotASocketIsTheOsError) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    auto c = ::vesk::os::unix::net::ucred::peer_cred(p[0]);
    ASSERT_TRUE(c.is_err());
    EXPECT_EQ(c.error().raw_os_error().value_or(0), ENOTSOCK);
    close(p[0]);
    close(p[1]);
}

}  // namespace
