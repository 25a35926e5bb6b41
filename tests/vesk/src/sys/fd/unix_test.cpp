/*
 * Checks the owning file descriptor wrapper against real kernel objects: pipes, /dev/null and a
 * proc file. Most tests wrap or create a descriptor, act through the wrapper and confirm the
 * effect with plain fcntl or read calls. Since a wrapper closes what it owns, a descriptor that is
 * merely borrowed has to be taken back out before the wrapper dies.
 */
#include <vesk/sys/fd/unix.hpp>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>
#include <vesk/sys/pipe/unix.hpp>
#include <std_text.hpp>

namespace {

using ::core::Slice;
using ::vesk::io::IoSliceMut;
using ::vesk::sys::fd::unix::FileDesc;

TEST(FileDesc, TryCloneIsAtLeastThreeAndCloseOnExec) {
    FileDesc zero = FileDesc::from_raw_fd(0);
    auto c = zero.try_clone();
    (void)zero.into_inner().into_raw_fd();  // descriptor 0 is not ours to close
    // Descriptor 0 was released from its wrapper first, because a failing ASSERT returns from the
    // test and would otherwise close it.
    ASSERT_TRUE(c.is_ok());
    // A plain dup takes the lowest free number, which can be 0, 1 or 2 if a standard stream is
    // closed; a clone must stay clear of those.
    EXPECT_GE(c.value().as_raw_fd(), 3);
    EXPECT_TRUE(fcntl(c.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC);
}

TEST(FileDesc, SetCloexecOnPlainDescriptor) {
    int fds[2];
    // Plain pipe leaves close-on-exec unset, which gives the test the starting state it needs.
    ASSERT_EQ(pipe(fds), 0);
    FileDesc r = FileDesc::from_raw_fd(fds[0]);
    FileDesc w = FileDesc::from_raw_fd(fds[1]);
    EXPECT_FALSE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    ASSERT_TRUE(r.set_cloexec().is_ok());
    // Repeated to show that the flag is set and not toggled.
    ASSERT_TRUE(r.set_cloexec().is_ok());
    EXPECT_TRUE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    ASSERT_TRUE(w.set_nonblocking(true).is_ok());
    EXPECT_TRUE(fcntl(fds[1], F_GETFL) & O_NONBLOCK);
}

// The write primitive's result and error forms: the count written, or the
// Os error the kernel gave, with nothing written.
TEST(FileDesc, WriteGivesCountOrTheKernelsError) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int read_only = open("/dev/null", O_RDONLY);
    ASSERT_GE(read_only, 0);
    // Duplicating and closing yields a number that was valid but is now free. Nothing may open a
    // descriptor before the writes, or the number would be reused.
    int closed = dup(fds[0]);
    ASSERT_GE(closed, 0);
    close(closed);
    static const u8 text[] = {'l', 'i', 'n', 'e', '\n'};
    struct Case {
        const char* name;
        int fd;
        Slice<u8> buf;
        i32 error;  // 0: the whole buffer is written
    } cases[] = {
        {"pipe", fds[1], {text, sizeof text}, 0},
        {"empty", fds[1], {text, 0}, 0},
        {"read-only", read_only, {text, sizeof text}, EBADF},
        {"closed", closed, {text, sizeof text}, EBADF},
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's own check would stop it first
        {"bad address", fds[1], {reinterpret_cast<const u8*>(16), 1}, EFAULT},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ::vesk::sys::fd::unix::raw::write(c.fd, c.buf);
        if (c.error == 0) {
            ASSERT_TRUE(r.is_ok());
            EXPECT_EQ(r.value(), c.buf.len);
        } else {
            ASSERT_TRUE(r.is_err());
            auto code = r.error().raw_os_error();
            ASSERT_TRUE(code.is_some());
            EXPECT_EQ(*code, c.error);
        }
    }
    // The write end is still open, so a blocking read would hang if the pipe were empty. Asking
    // for 16 bytes and getting exactly 5 shows that the empty and failed writes added nothing.
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    char got[16];
    EXPECT_EQ(read(fds[0], got, sizeof got), static_cast<ssize_t>(sizeof text));
    EXPECT_EQ(std::string(got, sizeof text), "line\n");
    close(read_only);
    close(fds[0]);
    close(fds[1]);
}

// Linux rejects a readv with more than 1024 buffers, so the call must cut the list short instead
// of failing. With 1500 one-byte buffers it returns 1024 and leaves 476 bytes in the pipe.
TEST(FileDesc, VectoredReadPassesAtMost1024Buffers) {
    auto p = ::vesk::sys::pipe::unix::pipe();
    ASSERT_TRUE(p.is_ok());
    std::string data(1500, 'v');
    // 1500 bytes fit into the pipe's buffer, so this write finishes although nobody is reading
    // yet.
    ASSERT_TRUE(p.value().write.write({reinterpret_cast<const u8*>(data.data()), data.size()}).is_ok());
    std::vector<u8> bytes(1500);
    std::vector<IoSliceMut> bufs;
    for (usize i = 0; i < 1500; i++) bufs.push_back({&bytes[i], 1});
    auto n = p.value().read.read_vectored({bufs.data(), bufs.size()});
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 1024u);
}

TEST(FileDesc, ReadBufWithNoSpaceReadsNothing) {
    auto p = ::vesk::sys::pipe::unix::pipe();
    ASSERT_TRUE(p.is_ok());
    u8 b[4];
    auto cursor = ::vesk::io::BorrowedBuf::initialized(b, 4);
    // Marks all 4 bytes as used. The pipe is empty and its write end open, so a read that asked
    // for even one byte would block here.
    cursor.filled = 4;
    ASSERT_TRUE(p.value().read.read_buf(cursor).is_ok());
    EXPECT_EQ(cursor.filled, 4u);
}

TEST(FileDesc, ReadToEndOfAProcFileWithNoSize) {
    // Proc files report a size of 0, so the reader cannot trust the size and must go on until a
    // read returns nothing.
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileDesc f = FileDesc::from_raw_fd(fd);
    ::vesk::io::Vec<u8> v;
    auto n = f.read_to_end(v);
    ASSERT_TRUE(n.is_ok());
    // The count is of bytes appended; it equals the length because the vector started empty.
    EXPECT_EQ(n.value(), v.len());
    std::string text(reinterpret_cast<char*>(v.as_mut_ptr()), v.len());
    // The whole file: its first field and one near its end.
    EXPECT_EQ(text.rfind("Name:", 0), 0u);
    EXPECT_NE(text.find("voluntary_ctxt_switches:"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(FileDesc, DebugForms) {
    auto text = [](::alloc::string::String s) { return kelm_test::std_string(s); };
    auto p = ::vesk::sys::pipe::unix::pipe();
    ASSERT_TRUE(p.is_ok());
    const FileDesc& fd = p.value().read;
    // The kernel picks the number, so the expected texts are built from it at run time.
    std::string n = std::to_string(fd.as_raw_fd());
    using ::alloc::fmt::format::format_inner;
    EXPECT_EQ(text(format_inner(::core::fmt::format_args<"{:?}">(fd))), "FileDesc(OwnedFd { fd: " + n + " })");
    EXPECT_EQ(text(format_inner(::core::fmt::format_args<"{:?}">(fd.as_fd()))), "BorrowedFd { fd: " + n + " }");
}

}  // namespace
