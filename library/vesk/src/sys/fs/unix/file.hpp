// Platform open options and the open file: one descriptor and the system
// calls on it.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <alloc/vec.hpp>
#include <core/ffi/c_str.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io.hpp>
#include <vesk/io/seek.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/fd/unix.hpp>
#include <vesk/sys/fs/unix/attr.hpp>
#include <vesk/time.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::fs::unix {

using ::alloc::vec::Vec;
using ::core::Slice;
using ::core::SliceMut;
using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::io::error::Unit;
using ::vesk::sys::fd::unix::FileDesc;

struct OpenOptions {
    bool read = false;
    bool write = false;
    bool append = false;
    bool truncate = false;
    bool create = false;
    bool create_new = false;
    i32 custom_flags = 0;
    u32 mode = 0666;

    // The open(2) flags, or one of the two InvalidInput errors.
    Result<i32> get_access_mode() const;
    Result<i32> get_creation_mode() const;
    Result<i32> open_flags() const;
};

struct FileTimestamps {
    Option<::vesk::time::SystemTime> accessed;
    Option<::vesk::time::SystemTime> modified;
};

class File {
public:
    explicit File(FileDesc fd) : fd_(static_cast<FileDesc&&>(fd)) {}

    // open64(path, flags, mode), repeated on EINTR.
    static Result<File> open_c(const char* path, const OpenOptions& opts);
    static Result<File> open_c(const ::core::ffi::c_str::CStr& path, const OpenOptions& opts) {
        return open_c(path.as_ptr(), opts);
    }
    static Result<File> open(::vesk::path::Path path, const OpenOptions& opts);

    i32 as_raw_fd() const { return fd_.as_raw_fd(); }
    const FileDesc& as_inner() const { return fd_; }
    FileDesc into_inner() { return static_cast<FileDesc&&>(fd_); }

    Result<FileAttr> file_attr() const { return fstat_fd(as_raw_fd()); }
    Result<Unit> fsync() const;
    Result<Unit> datasync() const;
    Result<Unit> truncate(u64 size) const;
    Result<Unit> set_permissions(u32 mode) const;
    Result<Unit> set_times(const FileTimestamps& times) const;
    Result<Unit> lock() const;
    Result<Unit> lock_shared() const;
    Result<Unit> try_lock() const;
    Result<Unit> try_lock_shared() const;
    Result<Unit> unlock() const;
    Result<File> duplicate() const;

    Result<usize> read(SliceMut<u8> buf) const { return fd_.read(buf); }
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }
    Result<Unit> read_buf(::core::io::borrowed_buf::BorrowedBuf& c) const { return fd_.read_buf(c); }
    Result<usize> read_at(SliceMut<u8> buf, u64 off) const { return fd_.read_at(buf, off); }
    Result<usize> write(Slice<u8> buf) const { return fd_.write(buf); }
    Result<usize> write_vectored(Slice<IoSlice> bufs) const { return fd_.write_vectored(bufs); }
    Result<usize> write_at(Slice<u8> buf, u64 off) const { return fd_.write_at(buf, off); }
    Result<u64> seek(::vesk::io::SeekTarget pos) const;

private:
    FileDesc fd_;
};

// The target of a symbolic link: a 256-byte buffer, doubled while full.
Result<::vesk::path::PathBuf> readlink(const char* path);

// Name { fd: N, path: "...", read: .., write: .. } for an open descriptor.
bool debug_path_fd(i32 fd, ::core::fmt::Formatter& f, ::core::Str name);

}  // namespace vesk::sys::fs::unix

KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fs::unix::OpenOptions);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fs::unix::File);

#pragma pop_macro("unix")
