// `vesk::sys::fs::unix::cfm::CachedFileMetadata`: an open file carried
// together with the metadata read when it was opened. Reads and writes go
// to the file; the metadata is only carried along (the size hint of
// read_to_end is taken from the file again).
#pragma once

#include <vesk/fs.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::fs::unix::cfm {

struct CachedFileMetadata {
    ::vesk::fs::File file;
    ::vesk::fs::Metadata metadata;

    Result<usize> read(SliceMut<u8> b) const { return file.read(b); }
    Result<usize> read_vectored(SliceMut<IoSliceMut> b) const { return file.read_vectored(b); }
    Result<Unit> read_buf(::core::io::borrowed_buf::BorrowedBuf& c) const { return file.read_buf(c); }
    Result<Unit> read_exact(SliceMut<u8> b) const { return file.read_exact(b); }
    Result<Unit> read_buf_exact(::core::io::borrowed_buf::BorrowedBuf& c) const { return file.read_buf_exact(c); }
    Result<usize> read_to_end(Vec<u8>& v) const { return file.read_to_end(v); }
    Result<usize> read_to_string(::alloc::string::String& s) const { return file.read_to_string(s); }
    Result<usize> write(Slice<u8> b) const { return file.write(b); }
    Result<usize> write_vectored(Slice<IoSlice> b) const { return file.write_vectored(b); }
};

}  // namespace vesk::sys::fs::unix::cfm

#pragma pop_macro("unix")
