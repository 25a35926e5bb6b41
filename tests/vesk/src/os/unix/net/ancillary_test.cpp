/*
 * Packs descriptors and credentials into a caller's byte area as socket control messages, walks
 * such areas back into messages, and sends them through real socket pairs. The first tests compare
 * the raw bytes and lengths after each add, the Messages tests feed hand-made buffers to the
 * iterator, and the last group goes through the kernel. A SocketAncillary carries its used length
 * and a truncation flag from call to call, so many tests look at both after a success and after a
 * refusal.
 */
#include <vesk/os/unix/net/ancillary.hpp>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "unix_socket.hpp"

namespace {

using namespace ::vesk::os::unix::net::ancillary;
using ::vesk::io::Result;

// Copies the bytes out instead of casting the pointer, since an area may start at any address.
u64 cmsg_len_at(const u8* p) {
    u64 v;
    memcpy(&v, p, 8);
    return v;
}

// The 16 bytes in front of each message's data on 64-bit Linux. The length counts the header and
// the data but not the padding that follows.
struct Header {
    u64 len;
    i32 level;
    i32 type;
};

Header header_at(const u8* p) {
    Header h;
    memcpy(&h, p, 16);
    return h;
}

TEST(SocketAncillary, OneDescriptorNeeds24Bytes) {
    i32 fd = 7;
    // One descriptor takes 16 header bytes and 4 data bytes, padded to 24. Size 23 would hold the
    // 20 bytes that matter, yet it is refused because the padding counts too.
    for (usize size : {0, 16, 23}) {
        SCOPED_TRACE(size);
        // The extra byte gives area[0] something to look at even when the size is 0.
        std::vector<u8> area(size + 1, 0xAA);
        auto a = SocketAncillary::new_({area.data(), size});
        EXPECT_FALSE(a.add_fds({&fd, 1}));
        EXPECT_EQ(a.len(), 0u);
        EXPECT_EQ(area[0], 0xAA);  // refused: nothing written
    }
    u8 area[24];
    auto a = SocketAncillary::new_({area, sizeof area});
    ASSERT_TRUE(a.add_fds({&fd, 1}));
    EXPECT_EQ(a.len(), 24u);
    Header h = header_at(area);
    EXPECT_EQ(h.len, 20u);
    EXPECT_EQ(h.level, SOL_SOCKET);
    EXPECT_EQ(h.type, SCM_RIGHTS);
    i32 stored;
    memcpy(&stored, area + 16, 4);
    EXPECT_EQ(stored, 7);
    EXPECT_EQ(memcmp(area + 20, "\0\0\0\0", 4), 0);  // padding zeroed
}

TEST(SocketAncillary, EmptyDescriptorListIsAHeaderOnlyMessage) {
    u8 area[32];
    auto a = SocketAncillary::new_({area, sizeof area});
    // The null pointer is fine with a count of 0: the message is its 16-byte header, and reading
    // it back yields an item without descriptors.
    ASSERT_TRUE(a.add_fds({nullptr, 0}));
    EXPECT_EQ(a.len(), 16u);
    EXPECT_EQ(cmsg_len_at(area), 16u);
    auto m = a.messages();
    auto item = m.next();
    ASSERT_TRUE(item.is_some());
    ASSERT_TRUE(item.value().is_ok());
    EXPECT_FALSE(item.value().value().rights().next().is_some());
    EXPECT_FALSE(m.next().is_some());
}

TEST(SocketAncillary, TwoMessagesIn64BytesAndAThirdRefused) {
    // Offset 1 into an 8-aligned area: nothing may assume alignment.
    alignas(8) u8 raw[65];
    u8* area = raw + 1;
    auto a = SocketAncillary::new_({area, 64});
    i32 fd = 42;
    UnixCredentials cred{1234, 1000, 100};
    ASSERT_TRUE(a.add_fds({&fd, 1}));
    ASSERT_TRUE(a.add_creds({&cred, 1}));
    // The descriptor message takes 24 bytes. The credentials are 12 bytes, so theirs is 16 + 12 =
    // 28, padded to 32, and 24 + 32 = 56.
    EXPECT_EQ(a.len(), 56u);
    Header r = header_at(area), c = header_at(area + 24);
    EXPECT_EQ(r.len, 20u);
    EXPECT_EQ(r.type, SCM_RIGHTS);
    EXPECT_EQ(c.len, 28u);
    EXPECT_EQ(c.level, SOL_SOCKET);
    EXPECT_EQ(c.type, SCM_CREDENTIALS);

    // Only 8 of the 64 bytes are left and 24 are needed. The refusal must not disturb the two
    // messages already there.
    EXPECT_FALSE(a.add_fds({&fd, 1}));
    EXPECT_EQ(a.len(), 56u);

    auto m = a.messages();
    auto first = m.next();
    ASSERT_TRUE(first.is_some() && first.value().is_ok());
    ASSERT_EQ(first.value().value().tag, AncillaryMessage::Tag::ScmRights);
    auto fds = first.value().value().rights();
    auto got = fds.next();
    ASSERT_TRUE(got.is_some());
    EXPECT_EQ(got.value(), 42);
    EXPECT_FALSE(fds.next().is_some());

    auto second = m.next();
    ASSERT_TRUE(second.is_some() && second.value().is_ok());
    ASSERT_EQ(second.value().value().tag, AncillaryMessage::Tag::ScmCredentials);
    auto creds = second.value().value().credentials();
    auto cr = creds.next();
    ASSERT_TRUE(cr.is_some());
    EXPECT_EQ(cr.value().pid, 1234);
    EXPECT_EQ(cr.value().uid, 1000u);
    EXPECT_EQ(cr.value().gid, 100u);
    EXPECT_FALSE(creds.next().is_some());
    // Asked twice on purpose: an iterator that has ended stays ended.
    EXPECT_FALSE(m.next().is_some());
    EXPECT_FALSE(m.next().is_some());
}

TEST(SocketAncillary, ElementCountsPast32BitsOfDataAreRefusedUnread) {
    u8 area[64];
    auto a = SocketAncillary::new_({area, sizeof area});
    // The pointers are never read: the size check comes first.
    EXPECT_FALSE(a.add_fds({reinterpret_cast<const i32*>(area), 1'073'741'824}));
    EXPECT_FALSE(a.add_creds({reinterpret_cast<const UnixCredentials*>(area), 357'913'942}));
    EXPECT_FALSE(a.add_fds({reinterpret_cast<const i32*>(area), ~usize{0}}));
    EXPECT_EQ(a.len(), 0u);
}

TEST(SocketAncillary, AddClearsTruncationEvenWhenRefused) {
    u8 area[8];
    auto a = SocketAncillary::new_({area, sizeof area});
    i32 fd = 3;
    // Stands in for a receive that was cut short. The 8-byte area cannot hold even a header, so
    // both adds fail, and the flag is set again before the second to test each one alone.
    a.set_received(0, true);
    EXPECT_FALSE(a.add_fds({&fd, 1}));
    EXPECT_FALSE(a.truncated());
    a.set_received(0, true);
    UnixCredentials c{};
    EXPECT_FALSE(a.add_creds({&c, 1}));
    EXPECT_FALSE(a.truncated());
}

// Writes one header and its data at `at`, padded to 8.
usize put(std::vector<u8>& buf, usize at, u64 len, i32 level, i32 type, const void* data, usize n) {
    // The buffer only ever grows. The claimed len is written as given and does not steer how much
    // is copied, so a caller can make a header lie about its data.
    if (buf.size() < at + 16 + ((n + 7) & ~usize{7})) buf.resize(at + 16 + ((n + 7) & ~usize{7}), 0);
    memcpy(&buf[at], &len, 8);
    memcpy(&buf[at + 8], &level, 4);
    memcpy(&buf[at + 12], &type, 4);
    if (n) memcpy(&buf[at + 16], data, n);
    // The offset where the next header belongs: 10 data bytes at offset 0 give 16 + 16 = 32.
    return at + 16 + ((n + 7) & ~usize{7});
}

TEST(Messages, UnknownMessagesAreItemsAndIterationGoesOn) {
    std::vector<u8> buf;
    i32 fds[3] = {5, 6, 7};
    // The first message has the right level with another type, the second the type of descriptors
    // under another level. Level and type must both match, and either mismatch comes back as an
    // error item that names the pair.
    usize at = put(buf, 0, 16 + 4, SOL_SOCKET, 3, fds, 4);
    at = put(buf, at, 16, 99, SCM_RIGHTS, nullptr, 0);
    // Ten data bytes: two descriptors, the two bytes left over are ignored.
    at = put(buf, at, 16 + 10, SOL_SOCKET, SCM_RIGHTS, fds, 10);
    Messages m(buf.data(), at);

    auto a = m.next();
    ASSERT_TRUE(a.is_some() && a.value().is_err());
    EXPECT_EQ(a.value().error().level, SOL_SOCKET);
    EXPECT_EQ(a.value().error().type, 3);
    auto b = m.next();
    ASSERT_TRUE(b.is_some() && b.value().is_err());
    EXPECT_EQ(b.value().error().level, 99);
    EXPECT_EQ(b.value().error().type, SCM_RIGHTS);
    auto c = m.next();
    ASSERT_TRUE(c.is_some() && c.value().is_ok());
    auto r = c.value().value().rights();
    std::vector<i32> got;
    for (auto fd = r.next(); fd.is_some(); fd = r.next()) got.push_back(fd.value());
    EXPECT_EQ(got, (std::vector<i32>{5, 6}));
    EXPECT_FALSE(m.next().is_some());
}

TEST(Messages, MalformedHeadersEndTheIteration) {
    struct Row {
        const char* name;
        u64 len;
    };
    // The second header starts at offset 24 with 24 bytes left. A length of 8 is below the 16 of
    // the header itself, and 80 reaches past the end. The length of all ones becomes 0 when
    // rounded up to a multiple of 8, so a check made only after rounding would let it through.
    const Row rows[] = {
        {"claims less than its header", 8},
        {"claims past the bytes", 16 + 64},
        {"length wraps when aligned", ~u64{0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<u8> buf;
        i32 fd = 9;
        usize at = put(buf, 0, 20, SOL_SOCKET, SCM_RIGHTS, &fd, 4);
        at = put(buf, at, row.len, SOL_SOCKET, SCM_RIGHTS, &fd, 4);
        Messages m(buf.data(), at);
        auto first = m.next();
        // The intact message ahead of the malformed one is still delivered.
        ASSERT_TRUE(first.is_some() && first.value().is_ok());
        EXPECT_FALSE(m.next().is_some());
    }
    // One byte short of a header, so there is nothing to yield.
    u8 short_buf[15] = {};
    Messages none(short_buf, sizeof short_buf);
    EXPECT_FALSE(none.next().is_some());
}

}  // namespace

namespace {

using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;

// Owns both ends for the length of a test. SOCK_CLOEXEC applies to these two sockets only, not to
// descriptors passed through them.
struct Pair {
    int fd[2];
    explicit Pair(int type) { EXPECT_EQ(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fd), 0); }
    ~Pair() {
        close(fd[0]);
        close(fd[1]);
    }
};

// The null path sends to the connected peer. The text's length comes from strlen, so it has to end
// in a NUL and cannot contain one.
Result<usize> send_bytes(int fd, const char* text, SocketAncillary& a) {
    IoSlice b{reinterpret_cast<const u8*>(text), strlen(text)};
    return send_with_ancillary(fd, nullptr, {&b, 1}, a);
}

using kelm_test::received_fds;

TEST(SendRecvWithAncillary, PipeDescriptorArrivesCloseOnExecAndReadsTheData) {
    Pair s(SOCK_STREAM);
    int p[2];
    ASSERT_EQ(pipe(p), 0);  // plain pipe: the copy's close-on-exec comes from the receive
    ASSERT_EQ(write(p[1], "through the pipe", 16), 16);
    close(p[1]);

    u8 out_area[64];
    auto out = SocketAncillary::new_({out_area, sizeof out_area});
    ASSERT_TRUE(out.add_fds({&p[0], 1}));
    auto sent = send_bytes(s.fd[0], "x", out);
    ASSERT_TRUE(sent.is_ok());
    EXPECT_EQ(sent.value(), 1u);
    EXPECT_EQ(out.len(), 24u);  // the message stays after a send
    // The queued message holds its own reference to the pipe, so the sender's descriptor can go
    // before the receiver has taken the copy.
    close(p[0]);

    u8 in_area[64];
    auto in = SocketAncillary::new_({in_area, sizeof in_area});
    u8 data[8];
    IoSliceMut b{data, sizeof data};
    auto r = recv_with_ancillary(s.fd[1], {&b, 1}, in);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value().count, 1u);
    EXPECT_FALSE(in.truncated());
    std::vector<int> fds = received_fds(in);
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_TRUE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    char text[32] = {};
    // The 16 bytes stayed in the pipe's buffer after its write end was closed. Reading them proves
    // that the new number refers to the same pipe.
    EXPECT_EQ(read(fds[0], text, sizeof text), 16);
    EXPECT_STREQ(text, "through the pipe");
    close(fds[0]);
}

TEST(SendRecvWithAncillary, CredentialsOfThisProcessRoundTrip) {
    Pair s(SOCK_STREAM);
    int on = 1;
    // The receiving end has to ask for credentials; without this option the kernel would not
    // deliver them there.
    ASSERT_EQ(setsockopt(s.fd[1], SOL_SOCKET, SO_PASSCRED, &on, sizeof on), 0);
    u8 out_area[64];
    auto out = SocketAncillary::new_({out_area, sizeof out_area});
    // The kernel verifies these against the sender, and an unprivileged process may state only its
    // own ids.
    UnixCredentials me{getpid(), getuid(), getgid()};
    ASSERT_TRUE(out.add_creds({&me, 1}));
    ASSERT_TRUE(send_bytes(s.fd[0], "c", out).is_ok());

    u8 in_area[64];
    auto in = SocketAncillary::new_({in_area, sizeof in_area});
    u8 data[4];
    IoSliceMut b{data, sizeof data};
    ASSERT_TRUE(recv_with_ancillary(s.fd[1], {&b, 1}, in).is_ok());
    auto m = in.messages();
    auto item = m.next();
    ASSERT_TRUE(item.is_some() && item.value().is_ok());
    ASSERT_EQ(item.value().value().tag, AncillaryMessage::Tag::ScmCredentials);
    auto c = item.value().value().credentials().next();
    ASSERT_TRUE(c.is_some());
    EXPECT_EQ(c.value().pid, getpid());
    EXPECT_EQ(c.value().uid, getuid());
    EXPECT_EQ(c.value().gid, getgid());
}

TEST(SendRecvWithAncillary, TruncationIsReported) {
    // No control area: the kernel drops the descriptor and says so.
    Pair s(SOCK_DGRAM);
    // Any open descriptor will do as cargo, so the test sends one of its own sockets.
    int fd = s.fd[0];
    u8 out_area[24];
    auto out = SocketAncillary::new_({out_area, sizeof out_area});
    ASSERT_TRUE(out.add_fds({&fd, 1}));
    ASSERT_TRUE(send_bytes(s.fd[0], "0123456789", out).is_ok());
    auto none = SocketAncillary::new_({nullptr, 0});
    // Four bytes for a datagram of ten: the data is cut as well as the control part, and the two
    // are reported apart, in the result and in the area.
    u8 data[4];
    IoSliceMut b{data, sizeof data};
    auto r = recv_with_ancillary(s.fd[1], {&b, 1}, none);
    ASSERT_TRUE(r.is_ok());
    EXPECT_TRUE(none.truncated());
    EXPECT_EQ(none.len(), 0u);
    // And the datagram did not fit its four bytes.
    EXPECT_EQ(r.value().count, 4u);
    EXPECT_TRUE(r.value().truncated);

    // A send clears the flag.
    ASSERT_TRUE(send_bytes(s.fd[0], "y", none).is_ok());
    EXPECT_FALSE(none.truncated());
}

TEST(SendRecvWithAncillary, SendToAGonePeerIsAnErrorNotASignal) {
    // The default SIGPIPE action would end this test process.
    Pair s(SOCK_STREAM);
    // With its peer shut down in both directions, a stream send fails with EPIPE, which comes with
    // SIGPIPE unless the call suppresses it.
    shutdown(s.fd[1], SHUT_RDWR);
    u8 area[24];
    auto a = SocketAncillary::new_({area, sizeof area});
    ASSERT_TRUE(a.add_fds({&s.fd[0], 1}));
    auto r = send_bytes(s.fd[0], "x", a);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error().value_or(0), EPIPE);
}

TEST(SendRecvWithAncillary, ClosingReceivedDescriptorsEmptiesTheArea) {
    Pair s(SOCK_STREAM);
    // Two descriptors share one message of 16 + 8 = 24 bytes, with no padding.
    int fds[2] = {s.fd[0], s.fd[1]};
    u8 out_area[64];
    auto out = SocketAncillary::new_({out_area, sizeof out_area});
    ASSERT_TRUE(out.add_fds({fds, 2}));
    ASSERT_TRUE(send_bytes(s.fd[0], "z", out).is_ok());
    u8 in_area[64];
    auto in = SocketAncillary::new_({in_area, sizeof in_area});
    u8 data[4];
    IoSliceMut b{data, sizeof data};
    ASSERT_TRUE(recv_with_ancillary(s.fd[1], {&b, 1}, in).is_ok());
    // The numbers are copied out first because closing empties the area, after which they could no
    // longer be read from it.
    std::vector<int> got = received_fds(in);
    ASSERT_EQ(got.size(), 2u);
    close_received_fds(in);
    EXPECT_EQ(in.len(), 0u);
    for (int fd : got) {
        SCOPED_TRACE(testing::Message() << "descriptor " << fd);
        // Cleared so that EBADF can only come from the fcntl below.
        errno = 0;
        EXPECT_EQ(fcntl(fd, F_GETFD), -1);
        EXPECT_EQ(errno, EBADF);
    }
}

}  // namespace
