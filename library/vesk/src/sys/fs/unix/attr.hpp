// File attributes: one snapshot from statx (preferred, it also reports the
// birth time) or from the stat family, with the mode word's type and
// permission views and their Debug forms.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <sys/stat.h>

#include <atomic>

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/time.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::fs::unix {

using ::core::option::Option;
using ::vesk::io::Result;

// The mode word, only to give it its octal-plus-letters Debug form.
struct Mode {
    u32 mode;
};

struct FilePermissions {
    u32 mode;  // the whole st_mode, type bits included
    bool readonly() const { return (mode & 0222) == 0; }
};

struct FileType {
    u32 mode;  // st_mode, or only the type bits from a directory entry
    u32 masked() const { return mode & S_IFMT; }
    bool is(u32 type_bits) const { return masked() == type_bits; }
    bool is_file() const { return is(S_IFREG); }
    bool is_dir() const { return is(S_IFDIR); }
    bool is_symlink() const { return is(S_IFLNK); }
};

struct StatxExtras {
    u32 stx_mask;
    ::vesk::time::SystemTime btime;
};

struct FileAttr {
    struct stat64 stat;
    Option<StatxExtras> statx_extra;

    u64 size() const { return static_cast<u64>(stat.st_size); }
    FileType file_type() const { return FileType{stat.st_mode}; }
    FilePermissions perm() const { return FilePermissions{stat.st_mode}; }
    Result<::vesk::time::SystemTime> modified() const;
    Result<::vesk::time::SystemTime> accessed() const;
    Result<::vesk::time::SystemTime> created() const;
};

// 0 undecided, 1 statx works, 2 use the stat family. Relaxed byte accesses:
// racing first uses reach and store the same verdict.
extern constinit std::atomic<u8> STATX_SUPPORT;

// statx(dirfd, path, flags) with the request mask STATX_BASIC_STATS |
// STATX_BTIME. None: statx is unusable here, use the stat family. The
// snapshot is built in place in `out` (when the result is Ok).
Option<Result<::core::Unit>> try_statx(i32 dirfd, const char* path, i32 flags, FileAttr& out);

// The metadata readers: statx first, then stat64 / lstat64 / fstat64 /
// fstatat64.
Result<FileAttr> stat_path(const char* path);
Result<FileAttr> lstat_path(const char* path);
Result<FileAttr> fstat_fd(i32 fd);
Result<FileAttr> fstatat_nofollow(i32 dirfd, const char* name);

// Fixed messages of the time accessors.
extern const ::vesk::io::error::StaticErrorMessage INVALID_TIMESTAMP;
extern const ::vesk::io::error::StaticErrorMessage CREATED_UNSUPPORTED_PLATFORM;
extern const ::vesk::io::error::StaticErrorMessage CREATED_UNSUPPORTED_FS;

}  // namespace vesk::sys::fs::unix

// 0o100644 (-rw-r--r--); sockets and words without type bits show the
// octal number alone. Width and fill are not applied.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fs::unix::Mode);
// FilePermissions { mode: <Mode> }
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fs::unix::FilePermissions);
// FileType { mode: <Mode> }
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fs::unix::FileType);

#pragma pop_macro("unix")
