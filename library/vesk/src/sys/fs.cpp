/*
 * Implements file-system operations on paths, largely by converting the Path to a C string and
 * making the system call inside the callback that receives it, so the pointer is not used after
 * the conversion ends. Calls that yield just success or failure go through unit_call or
 * unit_call2, while those that yield attributes, a directory reader or a path build their own
 * Result in the callback. Where a nofollow variant exists, the plain function follows a final
 * symlink and the variant does not.
 */
#include <vesk/sys/fs.hpp>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vesk/sys/fs/unix/cvt.hpp>
#include <vesk/sys/helpers/small_c_string.hpp>

namespace vesk::sys::fs {

using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::sys::helpers::small_c_string::run_with_cstr;
using ::vesk::sys::helpers::small_c_string::run_with_cstr2;

const ::vesk::io::error::StaticErrorMessage COPY_NOT_REGULAR =
    KELM_IO_CONST_ERROR(InvalidInput, "the source path is neither a regular file nor a symlink to a regular file");
const ::vesk::io::error::StaticErrorMessage COPY_ONTO_ITSELF =
    KELM_IO_CONST_ERROR(InvalidInput, "the source and destination are the same file");
const ::vesk::io::error::StaticErrorMessage REMOVE_DOT_DIR =
    KELM_IO_CONST_ERROR(InvalidInput, "refusing to remove a path ending in `.` or `..`");

namespace {

namespace cvt = unix::cvt;
using cvt::retry_unit;

// f must return the C convention of 0 or -1 with errno set, and must not keep the pointer it is
// given.
template <class F>
Result<Unit> unit_call(Path p, F f) {
    return run_with_cstr<Result<Unit>>(p.as_bytes(), [&](const char* c) { return cvt::unit(f(c)); });
}

template <class F>
Result<Unit> unit_call2(Path a, Path b, F f) {
    return run_with_cstr2<Result<Unit>>(a.as_bytes(), b.as_bytes(),
                                        [&](const char* ca, const char* cb) { return cvt::unit(f(ca, cb)); });
}

// Fills the array in the order utimensat expects, access time first and modification time second.
// An absent time becomes UTIME_OMIT, which leaves that timestamp unchanged; tv_sec is ignored
// then, so 0 will do.
void to_timespecs(const FileTimestamps& t, struct timespec ts[2]) {
    const ::core::option::Option<::vesk::time::SystemTime>* v[2] = {&t.accessed, &t.modified};
    for (int i = 0; i < 2; i++) {
        ts[i].tv_sec = v[i]->is_some() ? (*v[i])->inner.t.tv_sec : 0;
        ts[i].tv_nsec = v[i]->is_some() ? static_cast<long>((*v[i])->inner.t.tv_nsec) : UTIME_OMIT;
    }
}

Result<Unit> set_permissions_nofollow_c(const char* path, u32 mode) {
    // O_PATH: no read permission needed and a FIFO does not block the open.
    Result<int> opened = cvt::retry([&] { return ::open64(path, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (opened.is_err()) return Err(static_cast<Error&&>(opened.error()));
    // The bare number serves fstat64 and the /proc path, while the FileDesc owns it and closes it
    // on every return below.
    int fd = opened.value();
    ::vesk::sys::fd::unix::FileDesc owned = ::vesk::sys::fd::unix::FileDesc::from_raw_fd(fd);
    struct stat64 st;
    if (::fstat64(fd, &st) == -1) return Err(Error::last_os_error());
    // O_PATH|O_NOFOLLOW opens a final link itself; refuse it as a plain
    // O_NOFOLLOW open would.
    if (S_ISLNK(st.st_mode)) return Err(Error::from_raw_os_error(ELOOP));
    // chmod through the descriptor's own /proc link reaches exactly the
    // opened inode (fchmod refuses O_PATH descriptors).
    char link[32];
    // The /proc link resolves only while the descriptor is open, so the chmod has to finish before
    // owned goes out of scope.
    cvt::proc_fd_path(fd, link);
    return retry_unit([&] { return ::chmod(link, static_cast<mode_t>(mode)); });
}

}  // namespace

Result<FileAttr> metadata(Path p) {
    return run_with_cstr<Result<FileAttr>>(p.as_bytes(), [](const char* c) { return unix::stat_path(c); });
}

Result<FileAttr> symlink_metadata(Path p) {
    return run_with_cstr<Result<FileAttr>>(p.as_bytes(), [](const char* c) { return unix::lstat_path(c); });
}

Result<unix::ReadDir> read_dir(Path p) {
    // The reader receives the original path as well as the C string.
    return run_with_cstr<Result<unix::ReadDir>>(p.as_bytes(), [&](const char* c) { return unix::readdir(c, p); });
}

// The process umask still clears bits from mode, so 0777 under a umask of 022 creates the
// directory with 0755.
Result<Unit> mkdir(Path p, u32 mode) {
    return unit_call(p, [&](const char* c) { return ::mkdir(c, static_cast<mode_t>(mode)); });
}

Result<Unit> remove_dir(Path p) {
    return unit_call(p, [](const char* c) { return ::rmdir(c); });
}

Result<Unit> remove_file(Path p) {
    return unit_call(p, [](const char* c) { return ::unlink(c); });
}

// Trailing slashes are skipped before the last piece is measured. For "a/../" end becomes 4 and
// start 2, so the piece is ".." and the call is refused; "a/.b" also has a two-byte piece, but it
// ends in 'b' and passes. For "/" the piece is empty and the check does not apply.
Result<Unit> remove_dir_all(Path p) {
    // The last piece as written: "." or ".." would empty the working or the
    // parent directory.
    usize end = p.len;
    while (end > 1 && p.ptr[end - 1] == '/') end--;
    usize start = end;
    while (start > 0 && p.ptr[start - 1] != '/') start--;
    usize n = end - start;
    if ((n == 1 || n == 2) && p.ptr[start] == '.' && p.ptr[end - 1] == '.')
        return Err(Error::from_static(&REMOVE_DOT_DIR));
    return unix::remove_dir_impl::remove_dir_all_modern(p);
}


// An existing destination is replaced atomically, and both paths must be on the same mounted file
// system.
Result<Unit> rename(Path from, Path to) { return unit_call2(from, to, ::rename); }

Result<Unit> hard_link(Path existing, Path link) {
    // Flag 0 means a final symlink in the existing path is not followed: the new name refers to
    // the link itself.
    return unit_call2(existing, link, [](const char* a, const char* b) { return ::linkat(AT_FDCWD, a, AT_FDCWD, b, 0); });
}

// The target is stored as written and need not exist; a relative one is later resolved from the
// directory holding the link.
Result<Unit> symlink(Path target, Path link) { return unit_call2(target, link, ::symlink); }

Result<PathBuf> read_link(Path p) {
    return run_with_cstr<Result<PathBuf>>(p.as_bytes(), [](const char* c) { return unix::readlink(c); });
}

Result<PathBuf> canonicalize(Path p) {
    return run_with_cstr<Result<PathBuf>>(p.as_bytes(), [](const char* c) -> Result<PathBuf> {
        // With a null buffer realpath allocates the result with malloc, so it must be released
        // with free, and only after the PathBuf has been built from it.
        char* r = ::realpath(c, nullptr);
        if (r == nullptr) return Err(Error::last_os_error());
        PathBuf out = Path::new_({reinterpret_cast<const u8*>(r), strlen(r)}).to_path_buf();
        ::free(r);
        return out;
    });
}

Result<Unit> set_permissions(Path p, u32 mode) {
    return run_with_cstr<Result<Unit>>(p.as_bytes(), [&](const char* c) {
        return retry_unit([&] { return ::chmod(c, static_cast<mode_t>(mode)); });
    });
}

Result<Unit> set_permissions_nofollow(Path p, u32 mode) {
    return run_with_cstr<Result<Unit>>(p.as_bytes(), [&](const char* c) { return set_permissions_nofollow_c(c, mode); });
}

Result<Unit> set_times(Path p, const FileTimestamps& t) {
    struct timespec ts[2];
    to_timespecs(t, ts);
    return unit_call(p, [&](const char* c) { return ::utimensat(AT_FDCWD, c, ts, 0); });
}

Result<Unit> set_times_nofollow(Path p, const FileTimestamps& t) {
    struct timespec ts[2];
    to_timespecs(t, ts);
    return unit_call(p, [&](const char* c) { return ::utimensat(AT_FDCWD, c, ts, AT_SYMLINK_NOFOLLOW); });
}

// Follows links, so a dangling symlink yields false. Other failures, such as a directory that may
// not be searched, are returned as errors because they leave the question open.
Result<bool> exists(Path p) {
    Result<FileAttr> m = metadata(p);
    if (m.is_ok()) return true;
    if (m.error().kind() == ::core::io::error::ErrorKind::NotFound) return false;
    return Err(static_cast<Error&&>(m.error()));
}

namespace unix {

Result<Unit> chown(Path p, u32 uid, u32 gid) {
    return unit_call(p, [&](const char* c) { return ::chown(c, uid, gid); });
}

Result<Unit> lchown(Path p, u32 uid, u32 gid) {
    return unit_call(p, [&](const char* c) { return ::lchown(c, uid, gid); });
}

Result<Unit> fchown(i32 fd, u32 uid, u32 gid) { return cvt::unit(::fchown(fd, uid, gid)); }

// The working directory is not changed by chroot, so relative paths keep resolving from the old
// one until the caller changes directory.
Result<Unit> chroot(Path p) {
    return unit_call(p, [](const char* c) { return ::chroot(c); });
}

Result<Unit> mkfifo(Path p, u32 mode) {
    return unit_call(p, [&](const char* c) { return ::mkfifo(c, static_cast<mode_t>(mode)); });
}

}  // namespace unix

}  // namespace vesk::sys::fs
