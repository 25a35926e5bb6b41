/*
 * Lists a directory through one reference-counted stream and creates directories. readdir opens
 * the stream, ReadDir::next pulls raw entries from it, and each one becomes a DirEntry with its
 * own copy of the name and a share of the stream. That share lets an entry look up its metadata
 * after the iterator is gone.
 */
#include <vesk/sys/fs/unix/read_dir.hpp>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/panic/location.hpp>
#include <core/panicking.hpp>

namespace vesk::sys::fs::unix {

using ::core::result::Err;
using ::vesk::io::Error;

DirStream::~DirStream() noexcept(false) {
    // A moved-from stream holds null and must not close what its new owner now holds.
    if (dir_ == nullptr) return;
    // A destructor cannot return an error, so a real failure panics, which is why it is declared
    // noexcept(false).
    if (::closedir(dir_) == -1 && errno != EINTR) {
        Error e = Error::last_os_error();
        ::core::panicking::panic_fmt(::core::fmt::format_args<"unexpected error during closedir: {:?}">(e),
                                     KELM_HERE());
    }
}

Option<Result<RawEntry>> next_raw_entry(DIR* d) {
    for (;;) {
        errno = 0;
        struct dirent64* e = ::readdir64(d);
        if (e == nullptr) {
            if (errno != 0) return Result<RawEntry>(Err(Error::last_os_error()));
            return ::core::option::None;
        }
        const char* n = e->d_name;
        // Only the exact names "." and ".." are skipped; ".x" and "..." are returned.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        // The name points into the stream's own storage and holds only until the next read or
        // close of d, so callers that keep it must copy it.
        return Result<RawEntry>(RawEntry{e->d_ino, e->d_type, n});
    }
}

// The end and an error both set end_of_stream_, so an error is reported once and later calls
// return None without reading.
Option<Result<DirEntry>> ReadDir::next() {
    if (end_of_stream_) return ::core::option::None;
    Option<Result<RawEntry>> r = next_raw_entry(inner_->dirp.get());
    if (r.is_none()) {
        end_of_stream_ = true;
        return ::core::option::None;
    }
    if (r->is_err()) {
        end_of_stream_ = true;
        return Result<DirEntry>(Err(static_cast<Error&&>(r->error())));
    }
    const RawEntry& e = r->value();
    // The extra byte copies the NUL, which name_cstr relies on and file_name_bytes cuts off again.
    usize n = strlen(e.name) + 1;
    // Built in place rather than through to_vec: this runs once per entry.
    Vec<u8> name = Vec<u8>::with_capacity(n);
    __builtin_memcpy(name.as_mut_ptr(), e.name, n);
    name.set_len(n);
    return Result<DirEntry>(DirEntry(inner_, e.ino, e.d_type, static_cast<Vec<u8>&&>(name)));
}

// Only path is opened; p is stored as the root that entry paths are joined to.
Result<ReadDir> readdir(const char* path, ::vesk::path::Path p) {
    DIR* d = ::opendir(path);
    if (d == nullptr) return Err(Error::last_os_error());
    // Owns the stream from here, so it is closed if building the shared state unwinds.
    DirStream s(d);
    auto inner = ::alloc::sync::Arc<InnerReadDir>::new_(InnerReadDir{static_cast<DirStream&&>(s), p.to_path_buf()});
    return ReadDir(static_cast<::alloc::sync::Arc<InnerReadDir>&&>(inner));
}

::vesk::path::PathBuf DirEntry::path() const {
    return dir_->root.as_path()._join(::vesk::path::Path::new_(file_name_bytes()));
}

// The bare name is looked up from the open directory, so the result does not depend on root still
// leading there.
Result<FileAttr> DirEntry::metadata() const {
    int fd = ::dirfd(dir_->dirp.get());
    if (fd == -1) return Err(Error::last_os_error());
    return fstatat_nofollow(fd, name_cstr());
}

// The type byte from the listing usually answers without a system call. File systems may report
// DT_UNKNOWN, which falls to the default case and costs a metadata call that can fail.
Result<FileType> DirEntry::file_type() const {
    switch (d_type_) {
        case DT_FIFO: return FileType{S_IFIFO};
        case DT_CHR: return FileType{S_IFCHR};
        case DT_DIR: return FileType{S_IFDIR};
        case DT_BLK: return FileType{S_IFBLK};
        case DT_REG: return FileType{S_IFREG};
        case DT_LNK: return FileType{S_IFLNK};
        case DT_SOCK: return FileType{S_IFSOCK};
        default: {
            Result<FileAttr> m = metadata();
            if (m.is_err()) return Err(static_cast<Error&&>(m.error()));
            return m.value().file_type();
        }
    }
}

// The umask reduces the mode, and a missing parent is an error, not created.
Result<::core::Unit> DirBuilder::mkdir(const char* path) const {
    if (::mkdir(path, static_cast<mode_t>(mode)) == -1) return Err(Error::last_os_error());
    return ::core::Unit{};
}

}  // namespace vesk::sys::fs::unix

namespace core::fmt {

// Shows only the root path, with no struct name around it.
bool Debug<::vesk::sys::fs::unix::ReadDir>::fmt(const void* value, Formatter& f) {
    return Debug<::vesk::path::PathBuf>::fmt(&static_cast<const ::vesk::sys::fs::unix::ReadDir*>(value)->inner().root, f);
}

bool Debug<::vesk::sys::fs::unix::DirEntry>::fmt(const void* value, Formatter& f) {
    ::vesk::path::PathBuf p = static_cast<const ::vesk::sys::fs::unix::DirEntry*>(value)->path();
    return f.debug_tuple_field1_finish("DirEntry", ::core::panicking::debug_object(p));
}

bool Debug<::vesk::sys::fs::unix::DirBuilder>::fmt(const void* value, Formatter& f) {
    ::vesk::sys::fs::unix::Mode m{static_cast<const ::vesk::sys::fs::unix::DirBuilder*>(value)->mode};
    return f.debug_struct_field1_finish("DirBuilder", "mode", ::core::panicking::debug_object(m));
}

}  // namespace core::fmt
