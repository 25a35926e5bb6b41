// `vesk::io::pipe`: the two ends of an anonymous pipe as reader and writer.
// Neither end buffers; dropping an end closes it, which the other end sees
// as end of file (reader) or BrokenPipe (writer).
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/primitive.hpp>
#include <vesk/io.hpp>
#include <vesk/sys/fd/unix.hpp>

namespace vesk::io::pipe {

using ::vesk::sys::fd::unix::FileDesc;

class PipeReader {
public:
    explicit PipeReader(FileDesc fd) : fd_(static_cast<FileDesc&&>(fd)) {}
    Result<usize> read(SliceMut<u8> buf) const { return fd_.read(buf); }
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }
    Result<Unit> read_buf(BorrowedBuf& cursor) const { return fd_.read_buf(cursor); }
    Result<usize> read_to_end(Vec<u8>& buf) const { return fd_.read_to_end(buf); }
    Result<Unit> read_exact(SliceMut<u8> buf) const;
    Result<usize> read_to_string(String& buf) const;
    Result<PipeReader> try_clone() const;
    ::vesk::os::fd::owned::BorrowedFd as_fd() const { return fd_.as_fd(); }

private:
    FileDesc fd_;
};

class PipeWriter : public WriteDefaults<PipeWriter> {
public:
    explicit PipeWriter(FileDesc fd) : fd_(static_cast<FileDesc&&>(fd)) {}
    Result<usize> write(Slice<u8> buf) const { return fd_.write(buf); }
    Result<usize> write_vectored(Slice<IoSlice> bufs) const { return fd_.write_vectored(bufs); }
    bool is_write_vectored() const { return true; }
    // Nothing is buffered, so nothing to do.
    Result<Unit> flush() const { return Unit{}; }
    Result<PipeWriter> try_clone() const;
    ::vesk::os::fd::owned::BorrowedFd as_fd() const { return fd_.as_fd(); }

private:
    FileDesc fd_;
};

struct PipePair {
    PipeReader reader;
    PipeWriter writer;
};

// A new anonymous pipe; both ends are close-on-exec.
Result<PipePair> pipe();

}  // namespace vesk::io::pipe

#pragma pop_macro("unix")
