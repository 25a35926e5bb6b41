/*
 * Checks a pipe pair within one thread: bytes written at one end arrive at the other, directly or
 * through the writer's function table. Dropping an end closes it, which the other end sees as end
 * of file or as a broken pipe.
 */
#include <vesk/io/pipe.hpp>

#include <fcntl.h>

#include <gtest/gtest.h>

namespace {

using ::core::io::error::ErrorKind;

::core::Slice<u8> S(const char* s) { return {reinterpret_cast<const u8*>(s), strlen(s)}; }

TEST(Pipe, EndsAreCloseOnExecAndCarryData) {
    auto p = ::vesk::io::pipe::pipe();
    ASSERT_TRUE(p.is_ok());
    auto& [reader, writer] = p.value();
    // Without this flag a program started by exec would inherit the descriptor, and a stray writer
    // there would keep the reader from seeing end of file.
    EXPECT_TRUE(fcntl(reader.as_fd().fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(writer.as_fd().fd, F_GETFD) & FD_CLOEXEC);
    ASSERT_TRUE(writer.write_all(S("through")).is_ok());
    // And through the writer's interface table.
    const auto& vt = ::vesk::io::WriteTable<::vesk::io::pipe::PipeWriter>::vtable;
    ASSERT_TRUE(vt.write_all(&writer, S(" it")).is_ok());
    u8 buf[10];
    ASSERT_TRUE(reader.read_exact({buf, 10}).is_ok());
    EXPECT_EQ(memcmp(buf, "through it", 10), 0);
}

TEST(Pipe, DroppedWriterReadsEndOfFile) {
    auto p = ::vesk::io::pipe::pipe();
    ASSERT_TRUE(p.is_ok());
    ::vesk::io::pipe::PipeReader reader = static_cast<::vesk::io::pipe::PipeReader&&>(p.value().reader);
    ASSERT_TRUE(p.value().writer.write(S("last")).is_ok());
    { ::vesk::io::pipe::PipeWriter gone = static_cast<::vesk::io::pipe::PipeWriter&&>(p.value().writer); }
    ::vesk::io::String s;
    // This returns only because the writer is closed; with it still open, the read after "last"
    // would block.
    auto n = reader.read_to_string(s);
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 4u);
    u8 b;
    EXPECT_EQ(reader.read({&b, 1}).value(), 0u);
}

TEST(Pipe, DroppedReaderIsBrokenPipe) {
    auto p = ::vesk::io::pipe::pipe();
    ASSERT_TRUE(p.is_ok());
    { ::vesk::io::pipe::PipeReader gone = static_cast<::vesk::io::pipe::PipeReader&&>(p.value().reader); }
    // Writing without a reader raises SIGPIPE, which ends the process by default. Ignoring it lets
    // the write return an error instead.
    signal(SIGPIPE, SIG_IGN);
    auto r = p.value().writer.write(S("x"));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::BrokenPipe);
}

}  // namespace
