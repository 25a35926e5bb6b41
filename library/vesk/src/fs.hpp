// `vesk::fs`: open files, their metadata, whole-file reading and writing,
// directory listing, creation and handles.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <alloc/string.hpp>
#include <alloc/vec.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <vesk/io.hpp>
#include <vesk/io/seek.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/fs.hpp>
#include <vesk/sys/io/kernel_copy/linux.hpp>

#pragma push_macro("unix")
#undef unix
#pragma push_macro("linux")
#undef linux

namespace vesk::fs {

using ::alloc::string::String;
using ::alloc::vec::Vec;
using ::core::Slice;
using ::core::SliceMut;
using ::core::option::Option;
using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::SeekTarget;
using ::vesk::io::error::Unit;
using ::vesk::path::Path;
using FileTimestamps = ::vesk::sys::fs::unix::FileTimestamps;

// Thin wrapper over the platform's file type, so that callers of this namespace do not depend on
// the platform type directly.
struct FileType {
    ::vesk::sys::fs::unix::FileType inner;
    bool is_file() const { return inner.is_file(); }
    bool is_dir() const { return inner.is_dir(); }
    bool is_symlink() const { return inner.is_symlink(); }
};

// Holds permission bits as a plain value. Changing a file takes a call to File::set_permissions,
// which passes on only mode().
struct Permissions {
    ::vesk::sys::fs::unix::FilePermissions inner;
    u32 mode() const { return inner.mode; }
    bool readonly() const { return inner.readonly(); }
};

// A snapshot of the attributes taken when it was fetched; later changes to the file do not show up
// in it. The three time getters return results because a timestamp may be unavailable, so each
// needs its own check.
struct Metadata {
    ::vesk::sys::fs::unix::FileAttr inner;
    u64 len() const { return inner.size(); }
    FileType file_type() const { return FileType{inner.file_type()}; }
    Permissions permissions() const { return Permissions{inner.perm()}; }
    bool is_dir() const { return file_type().is_dir(); }
    bool is_file() const { return file_type().is_file(); }
    bool is_symlink() const { return file_type().is_symlink(); }
    Result<::vesk::time::SystemTime> modified() const { return inner.modified(); }
    Result<::vesk::time::SystemTime> accessed() const { return inner.accessed(); }
    Result<::vesk::time::SystemTime> created() const { return inner.created(); }
};

// The failure of the non-blocking locks.
struct TryLockError {
    enum class Kind : u8 { Error = 0, WouldBlock = 1 };
    // Decides whether error below has any meaning; check it before reading that field.
    Kind kind;
    ::vesk::io::Error error;  // only for Error
};

// An open file around the platform's file object. The methods are const because the position and
// contents belong to the system, not to this object, so even a const File moves its position when
// read. The base class builds on write to supply helpers such as write_all.
class File : public ::vesk::io::WriteDefaults<File> {
public:
    explicit File(::vesk::sys::fs::unix::File inner) : inner_(static_cast<::vesk::sys::fs::unix::File&&>(inner)) {}
    // Read-only; and write + create + truncate.
    static Result<File> open(Path p);
    static Result<File> create(Path p);

    const ::vesk::sys::fs::unix::File& as_inner() const { return inner_; }
    i32 as_raw_fd() const { return inner_.as_raw_fd(); }

    Result<Metadata> metadata() const;
    // A size above 2^63 - 1 fails with InvalidInput before any call.
    Result<Unit> set_len(u64 size) const { return inner_.truncate(size); }
    Result<Unit> sync_all() const { return inner_.fsync(); }
    Result<Unit> sync_data() const { return inner_.datasync(); }
    Result<Unit> set_permissions(Permissions p) const { return inner_.set_permissions(p.mode()); }
    Result<Unit> set_times(const FileTimestamps& t) const { return inner_.set_times(t); }
    // Passes None for the other timestamp, so only the modification time is given a value.
    Result<Unit> set_modified(::vesk::time::SystemTime t) const { return set_times({::core::option::None, t}); }
    // Waits until the lock can be had, whereas try_lock and try_lock_shared return at once and
    // report a lock held elsewhere as WouldBlock.
    Result<Unit> lock() const { return inner_.lock(); }
    Result<Unit> lock_shared() const { return inner_.lock_shared(); }
    ::core::result::Result<Unit, TryLockError> try_lock() const;
    ::core::result::Result<Unit, TryLockError> try_lock_shared() const;
    Result<Unit> unlock() const { return inner_.unlock(); }
    Result<File> try_clone() const;

    // May return fewer bytes than the buffer holds, and 0 at the end of the file; use read_exact
    // when the whole buffer must be filled.
    Result<usize> read(SliceMut<u8> b) const { return inner_.read(b); }
    Result<usize> read_vectored(SliceMut<IoSliceMut> b) const { return inner_.read_vectored(b); }
    Result<Unit> read_buf(::core::io::borrowed_buf::BorrowedBuf& c) const { return inner_.read_buf(c); }
    Result<Unit> read_exact(SliceMut<u8> b) const;
    Result<Unit> read_buf_exact(::core::io::borrowed_buf::BorrowedBuf& c) const;
    // With the size hint of buffer_capacity_required.
    Result<usize> read_to_end(Vec<u8>& v) const;
    Result<usize> read_to_string(String& s) const;
    Result<usize> write(Slice<u8> b) const { return inner_.write(b); }
    Result<usize> write_vectored(Slice<IoSlice> b) const { return inner_.write_vectored(b); }
    bool is_write_vectored() const { return true; }
    // Nothing is buffered in this class, so there is nothing to push out. Getting data onto the
    // disk is the job of sync_all and sync_data.
    Result<Unit> flush() const { return Unit{}; }
    Result<u64> seek(SeekTarget t) const { return inner_.seek(t); }
    // Seeking by 0 from the current position reports it without moving. It fails on files that
    // cannot seek, such as pipes, and buffer_capacity_required then returns None.
    Result<u64> stream_position() const { return inner_.seek(SeekTarget::current(0)); }
    // The metadata's size, or for a reported 0 the end found by seeking
    // (the position is put back).
    Result<u64> stream_len() const;

    // The copy endpoint description (metadata and descriptor).
    ::vesk::sys::io::kernel_copy::linux::CopyParams properties() const {
        // The result refers to the descriptor by number and does not keep it open, so this File
        // must outlive its use.
        return ::vesk::sys::io::kernel_copy::linux::properties_of_fd(as_raw_fd());
    }

    // Positioned I/O; the file position does not move.
    Result<usize> read_at(SliceMut<u8> b, u64 off) const { return inner_.read_at(b, off); }
    Result<usize> write_at(Slice<u8> b, u64 off) const { return inner_.write_at(b, off); }
    // Goes one level deeper than read_at, to the object inside the platform file, and so does
    // write_vectored_at.
    Result<usize> read_vectored_at(SliceMut<IoSliceMut> b, u64 off) const {
        return inner_.as_inner().read_vectored_at(b, off);
    }
    Result<usize> write_vectored_at(Slice<IoSlice> b, u64 off) const {
        return inner_.as_inner().write_vectored_at(b, off);
    }

private:
    ::vesk::sys::fs::unix::File inner_;
};

// Collects the flags for opening a file. Each setter changes inner and returns the same object, so
// calls can be chained up to _open, as File::create does with write, create and truncate. _open is
// const, so one set of options can open several files.
class OpenOptions {
public:
    OpenOptions() = default;
    OpenOptions& read(bool v) { return inner.read = v, *this; }
    OpenOptions& write(bool v) { return inner.write = v, *this; }
    OpenOptions& append(bool v) { return inner.append = v, *this; }
    OpenOptions& truncate(bool v) { return inner.truncate = v, *this; }
    OpenOptions& create(bool v) { return inner.create = v, *this; }
    OpenOptions& create_new(bool v) { return inner.create_new = v, *this; }
    OpenOptions& custom_flags(i32 v) { return inner.custom_flags = v, *this; }
    // Matters only when the open creates the file; the permissions of an existing file stay as
    // they are.
    OpenOptions& mode(u32 v) { return inner.mode = v, *this; }
    Result<File> _open(Path p) const;

    ::vesk::sys::fs::unix::OpenOptions inner;
};

// The bytes left from the position to the size, when both are known.
Option<usize> buffer_capacity_required(const File& f);

namespace read {
// Reads the whole file from its start. On failure only the error comes back and the bytes read so
// far are dropped.
Result<Vec<u8>> inner(Path p);
}
namespace read_to_string {
Result<String> inner(Path p);
}
namespace write {
// Creates the file if needed and replaces its contents with the given bytes.
Result<Unit> inner(Path p, Slice<u8> bytes);
}

// One entry of a directory listing, owning the platform's entry that it was moved from.
class DirEntry {
public:
    explicit DirEntry(::vesk::sys::fs::unix::DirEntry e) : inner_(static_cast<::vesk::sys::fs::unix::DirEntry&&>(e)) {}
    ::vesk::path::PathBuf path() const { return inner_.path(); }
    ::vesk::ffi::os_str::OsString file_name() const {
        // Copies the bytes, so this name may outlive the entry. file_name_ref below returns a view
        // without a copy, valid only as long as the entry's own bytes.
        return ::vesk::ffi::os_str::OsString::from_vec(Vec<u8>::to_vec(inner_.file_name_bytes()));
    }
    ::vesk::ffi::os_str::OsStr file_name_ref() const { return ::vesk::ffi::os_str::OsStr::new_(inner_.file_name_bytes()); }
    Result<FileType> file_type() const;
    Result<Metadata> metadata() const;
    const ::vesk::sys::fs::unix::DirEntry& as_inner() const { return inner_; }

private:
    ::vesk::sys::fs::unix::DirEntry inner_;
};

// Steps through a directory one entry at a time; the state of the listing is in inner_, so next is
// not const.
class ReadDir {
public:
    explicit ReadDir(::vesk::sys::fs::unix::ReadDir r) : inner_(static_cast<::vesk::sys::fs::unix::ReadDir&&>(r)) {}
    Option<Result<DirEntry>> next();
    const ::vesk::sys::fs::unix::ReadDir& as_inner() const { return inner_; }

private:
    ::vesk::sys::fs::unix::ReadDir inner_;
};

// Settings for creating directories. The mode goes to mkdir for each level created, and the system
// takes the umask off it: 0777 under a umask of 022 gives 0755.
struct DirBuilder {
    ::vesk::sys::fs::unix::DirBuilder inner{0777};
    // Also changes what an existing directory means: an error when false, success when true.
    bool recursive = false;
    // mkdir, or with `recursive` every missing ancestor first.
    Result<Unit> _create(Path p) const;
};

using Dir = ::vesk::sys::fs::unix::dir::Dir;

}  // namespace vesk::fs

// Declares the formatting forms whose fmt bodies are in fs.cpp. They stand outside vesk::fs
// because they specialise templates of core::fmt.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::fs::FileType);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::fs::Permissions);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::fs::Metadata);
KELM_FMT_FORM(core::fmt::Display, ::vesk::fs::TryLockError);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::fs::TryLockError);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::fs::File);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::fs::DirEntry);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::fs::ReadDir);

#pragma pop_macro("unix")
#pragma pop_macro("linux")
