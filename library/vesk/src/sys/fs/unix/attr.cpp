/*
 * Reads file attributes, preferring statx because it also reports the creation time, and falls
 * back to the stat family when statx turns out to be unusable. The path and descriptor entry
 * points all go through with_fallback, which asks try_statx first and makes the classic call only
 * if that returns None. Either route fills the same stat64 layout, so later readers need not know
 * which one ran, except created(), which depends on the statx extras. The outcome of the first
 * probe is remembered process-wide in STATX_SUPPORT. The formatters at the end print modes in
 * octal and in the style of ls.
 */
#include <vesk/sys/fs/unix/attr.hpp>

#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <core/fmt/builders.hpp>

// Bound weakly: an older C library lacks it and the raw call is used.
#pragma weak statx

namespace vesk::sys::fs::unix {

using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::time::SystemTime;

const ::vesk::io::error::StaticErrorMessage INVALID_TIMESTAMP = KELM_IO_CONST_ERROR(InvalidData, "invalid timestamp");
const ::vesk::io::error::StaticErrorMessage CREATED_UNSUPPORTED_PLATFORM =
    KELM_IO_CONST_ERROR(Unsupported, "creation time is not available on this platform currently");
const ::vesk::io::error::StaticErrorMessage CREATED_UNSUPPORTED_FS =
    KELM_IO_CONST_ERROR(Unsupported, "creation time is not available for the filesystem");

// Holds UNDECIDED, PRESENT or UNAVAILABLE. Relaxed access is enough because no other data is
// published through it, and threads that race while it is undecided merely probe more than once.
constinit std::atomic<u8> STATX_SUPPORT{0};

namespace {

constexpr u8 UNDECIDED = 0, PRESENT = 1, UNAVAILABLE = 2;
constexpr unsigned REQUEST_MASK = STATX_BASIC_STATS | STATX_BTIME;
static_assert(REQUEST_MASK == 0xFFF);

// Called through a plain pointer: the probe passes null arguments on
// purpose, which the C library's declaration marks as non-null.
using StatxFn = int (*)(int, const char*, int, unsigned, struct statx*);

int do_statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* buf) {
    StatxFn fn = &::statx;
    // The empty asm makes the compiler treat fn as an unknown value. Without it, the non-null
    // declaration of statx could let the compiler drop the null test or make assumptions about the
    // probe's null arguments.
    __asm__("" : "+r"(fn));
    if (fn != nullptr) return fn(dirfd, path, flags, mask, buf);
    // The syscall wrapper also returns -1 and sets errno, so callers handle both routes alike.
    return static_cast<int>(::syscall(SYS_statx, dirfd, path, flags, mask, buf));
}

// The range is checked before the cast to u32, which would otherwise turn a negative count into a
// large positive one. 999999999 is accepted and 1000000000 is not.
Result<SystemTime> to_time(i64 sec, i64 nsec) {
    if (nsec < 0 || nsec > 999999999) return Err(Error::from_static(&INVALID_TIMESTAMP));
    return SystemTime{{{sec, static_cast<u32>(nsec)}}};
}

// None from try_statx means statx cannot be used, and only then does stat_call run. An error
// inside Some is the real answer for this file and is returned without a second attempt.
template <class F>
Result<FileAttr> with_fallback(i32 dirfd, const char* path, i32 flags, F stat_call) {
    Result<FileAttr> out = FileAttr{};
    Option<Result<::core::Unit>> r = try_statx(dirfd, path, flags, out.value());
    if (r.is_some()) {
        if (r->is_err()) return Err(static_cast<Error&&>(r->error()));
        return out;
    }
    if (stat_call(&out.value().stat) == -1) return Err(Error::last_os_error());
    return out;
}

}  // namespace

// Returns None when statx is unusable, otherwise Some with the outcome of the request. The
// attributes in a are written only on success, so the fallback starts from an untouched value.
Option<Result<::core::Unit>> try_statx(i32 dirfd, const char* path, i32 flags, FileAttr& a) {
    u8 support = STATX_SUPPORT.load(std::memory_order_relaxed);
    if (support == UNAVAILABLE) return ::core::option::None;

    struct statx buf;
    static_assert(sizeof buf == 256);
    __builtin_memset(&buf, 0, sizeof buf);
    if (do_statx(dirfd, path, flags, REQUEST_MASK, &buf) == -1) {
        // The error is captured at once because the probe below overwrites errno.
        Error first = Error::last_os_error();
        // Loaded again because another thread may have settled the question since the first load;
        // the probe is then unnecessary.
        if (STATX_SUPPORT.load(std::memory_order_relaxed) == PRESENT) return Result<::core::Unit>(Err(static_cast<Error&&>(first)));
        // Tell "statx works and this request failed" from "statx is
        // missing or filtered": a null buffer gives EFAULT only from a
        // working statx.
        int pr = do_statx(0, nullptr, 0, REQUEST_MASK, nullptr);
        int pe = errno;
        // For a missing file on a working kernel, first holds ENOENT and the probe gives EFAULT,
        // so ENOENT is returned. On a kernel without statx both calls give ENOSYS, and this and
        // later requests use the stat family.
        if (pr == -1 && pe == EFAULT) {
            STATX_SUPPORT.store(PRESENT, std::memory_order_relaxed);
            return Result<::core::Unit>(Err(static_cast<Error&&>(first)));
        }
        STATX_SUPPORT.store(UNAVAILABLE, std::memory_order_relaxed);
        return ::core::option::None;
    }
    // Storing only on the first success spares later calls a write to a cache line that all
    // threads share.
    if (support == UNDECIDED) STATX_SUPPORT.store(PRESENT, std::memory_order_relaxed);

    __builtin_memset(&a.stat, 0, sizeof a.stat);
    // statx reports device numbers in two halves; makedev joins them into the dev_t form that
    // stat64 uses.
    a.stat.st_dev = makedev(buf.stx_dev_major, buf.stx_dev_minor);
    a.stat.st_ino = buf.stx_ino;
    a.stat.st_nlink = buf.stx_nlink;
    a.stat.st_mode = buf.stx_mode;
    a.stat.st_uid = buf.stx_uid;
    a.stat.st_gid = buf.stx_gid;
    a.stat.st_rdev = makedev(buf.stx_rdev_major, buf.stx_rdev_minor);
    a.stat.st_size = static_cast<off64_t>(buf.stx_size);
    a.stat.st_blksize = static_cast<blksize_t>(buf.stx_blksize);
    a.stat.st_blocks = static_cast<blkcnt64_t>(buf.stx_blocks);
    a.stat.st_atim.tv_sec = buf.stx_atime.tv_sec;
    a.stat.st_atim.tv_nsec = buf.stx_atime.tv_nsec;
    a.stat.st_mtim.tv_sec = buf.stx_mtime.tv_sec;
    a.stat.st_mtim.tv_nsec = buf.stx_mtime.tv_nsec;
    a.stat.st_ctim.tv_sec = buf.stx_ctime.tv_sec;
    a.stat.st_ctim.tv_nsec = buf.stx_ctime.tv_nsec;
    // The mask is kept because it tells whether the file system supplied a creation time at all.
    // The time itself is stored unchecked and validated in created().
    a.statx_extra = StatxExtras{buf.stx_mask, SystemTime{{{buf.stx_btime.tv_sec, buf.stx_btime.tv_nsec}}}};
    return Result<::core::Unit>(::core::Unit{});
}

Result<FileAttr> stat_path(const char* path) {
    return with_fallback(AT_FDCWD, path, 0, [&](struct stat64* st) { return ::stat64(path, st); });
}

Result<FileAttr> lstat_path(const char* path) {
    return with_fallback(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, [&](struct stat64* st) { return ::lstat64(path, st); });
}

// AT_EMPTY_PATH makes statx describe fd itself, matching the fstat64 fallback.
Result<FileAttr> fstat_fd(i32 fd) {
    return with_fallback(fd, "", AT_EMPTY_PATH, [&](struct stat64* st) { return ::fstat64(fd, st); });
}

Result<FileAttr> fstatat_nofollow(i32 dirfd, const char* name) {
    return with_fallback(dirfd, name, AT_SYMLINK_NOFOLLOW,
                         [&](struct stat64* st) { return ::fstatat64(dirfd, name, st, AT_SYMLINK_NOFOLLOW); });
}

Result<SystemTime> FileAttr::modified() const { return to_time(stat.st_mtim.tv_sec, stat.st_mtim.tv_nsec); }
Result<SystemTime> FileAttr::accessed() const { return to_time(stat.st_atim.tv_sec, stat.st_atim.tv_nsec); }

// The checks run from general to specific: no statx data at all, then no creation time from this
// file system, then a nanosecond count out of range. btime means nothing until the mask bit has
// been tested.
Result<SystemTime> FileAttr::created() const {
    if (statx_extra.is_none()) return Err(Error::from_static(&CREATED_UNSUPPORTED_PLATFORM));
    if ((statx_extra->stx_mask & STATX_BTIME) == 0) return Err(Error::from_static(&CREATED_UNSUPPORTED_FS));
    const auto& t = statx_extra->btime.inner.t;
    if (t.tv_nsec >= 1000000000u) return Err(Error::from_static(&INVALID_TIMESTAMP));
    return statx_extra->btime;
}

}  // namespace vesk::sys::fs::unix

namespace core::fmt {

using ::vesk::sys::fs::unix::FilePermissions;
using ::vesk::sys::fs::unix::FileType;
using ::vesk::sys::fs::unix::Mode;

// Prints at least six octal digits, then the ls-style form: 0100644 gives "0o100644 (-rw-r--r--)"
// and 040755 gives "0o040755 (drwxr-xr-x)". A u32 has at most 11 octal digits, so the longest text
// is 2 + 11 + 13 = 26 characters and fits in out.
bool Debug<Mode>::fmt(const void* value, Formatter& f) {
    u32 m = static_cast<const Mode*>(value)->mode;
    char out[32];
    usize n = 0;
    out[n++] = '0';
    out[n++] = 'o';
    char digits[12];
    usize d = 0;
    u32 v = m;
    // Digits come out lowest first and are reversed below; do-while ensures that 0 still yields
    // one digit.
    do {
        digits[d++] = static_cast<char>('0' + (v & 7));
        v >>= 3;
    } while (v != 0);
    for (usize i = d; i < 6; i++) out[n++] = '0';
    while (d != 0) out[n++] = digits[--d];

    char type;
    switch (m & S_IFMT) {
        case S_IFIFO: type = 'p'; break;
        case S_IFCHR: type = 'c'; break;
        case S_IFDIR: type = 'd'; break;
        case S_IFBLK: type = 'b'; break;
        case S_IFREG: type = '-'; break;
        case S_IFLNK: type = 'l'; break;
        // A type without a letter here prints as octal alone, so a bare 0644 gives "0o000644".
        default: return f.write_str(Str(out, n));
    }
    // Merges the execute bit with the special bit sharing its column: for the owner, 04755 shows
    // 's' and 04644 shows 'S'.
    auto exec = [](bool x, bool special, char both, char only) { return x ? (special ? both : 'x') : (special ? only : '-'); };
    out[n++] = ' ';
    out[n++] = '(';
    out[n++] = type;
    out[n++] = m & 0400 ? 'r' : '-';
    out[n++] = m & 0200 ? 'w' : '-';
    out[n++] = exec(m & 0100, m & S_ISUID, 's', 'S');
    out[n++] = m & 040 ? 'r' : '-';
    out[n++] = m & 020 ? 'w' : '-';
    out[n++] = exec(m & 010, m & S_ISGID, 's', 'S');
    out[n++] = m & 04 ? 'r' : '-';
    out[n++] = m & 02 ? 'w' : '-';
    // The sticky bit is shown only for directories, so 01777 ends in 't' on a directory but in 'x'
    // on a regular file.
    out[n++] = (m & S_IFMT) == S_IFDIR ? exec(m & 01, m & S_ISVTX, 't', 'T') : (m & 01 ? 'x' : '-');
    out[n++] = ')';
    return f.write_str(Str(out, n));
}

// Wrapping the raw bits in Mode selects the formatter above instead of printing a decimal number.
bool Debug<FilePermissions>::fmt(const void* value, Formatter& f) {
    Mode m{static_cast<const FilePermissions*>(value)->mode};
    return f.debug_struct_field1_finish("FilePermissions", "mode", ::core::panicking::debug_object(m));
}

bool Debug<FileType>::fmt(const void* value, Formatter& f) {
    Mode m{static_cast<const FileType*>(value)->mode};
    return f.debug_struct_field1_finish("FileType", "mode", ::core::panicking::debug_object(m));
}

}  // namespace core::fmt
