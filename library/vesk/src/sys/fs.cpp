#include <vesk/sys/fs.hpp>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vesk/sys/fs/unix/cvt.hpp>
#include <vesk/sys/helpers/small_c_string.hpp>
#include <vesk/sys/io/kernel_copy/linux.hpp>

namespace vesk::sys::fs {

using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::sys::helpers::small_c_string::run_with_cstr;
using ::vesk::sys::helpers::small_c_string::run_with_cstr2;
namespace kc = ::vesk::sys::io::kernel_copy::linux;

const ::vesk::io::error::StaticErrorMessage COPY_NOT_REGULAR =
    KELM_IO_CONST_ERROR(InvalidInput, "the source path is neither a regular file nor a symlink to a regular file");
const ::vesk::io::error::StaticErrorMessage COPY_ONTO_ITSELF =
    KELM_IO_CONST_ERROR(InvalidInput, "the source and destination are the same file");
const ::vesk::io::error::StaticErrorMessage REMOVE_DOT_DIR =
    KELM_IO_CONST_ERROR(InvalidInput, "refusing to remove a path ending in `.` or `..`");

namespace {

namespace cvt = unix::cvt;
using cvt::retry_unit;

template <class F>
Result<Unit> unit_call(Path p, F f) {
    return run_with_cstr<Result<Unit>>(p.as_bytes(), [&](const char* c) { return cvt::unit(f(c)); });
}

template <class F>
Result<Unit> unit_call2(Path a, Path b, F f) {
    return run_with_cstr2<Result<Unit>>(a.as_bytes(), b.as_bytes(),
                                        [&](const char* ca, const char* cb) { return cvt::unit(f(ca, cb)); });
}

void to_timespecs(const FileTimestamps& t, struct timespec ts[2]) {
    const ::core::option::Option<::vesk::time::SystemTime>* v[2] = {&t.accessed, &t.modified};
    for (int i = 0; i < 2; i++) {
        ts[i].tv_sec = v[i]->is_some() ? (*v[i])->inner.t.tv_sec : 0;
        ts[i].tv_nsec = v[i]->is_some() ? static_cast<long>((*v[i])->inner.t.tv_nsec) : UTIME_OMIT;
    }
}

// Reads everything left in `from` into `to` through a stack buffer.
Result<u64> copy_loop(i32 from, i32 to) {
    u8 buf[8192];
    u64 total = 0;
    for (;;) {
        ssize_t n = ::read(from, buf, sizeof buf);
        if (n == -1) {
            if (errno == EINTR) continue;
            return Err(Error::last_os_error());
        }
        if (n == 0) return total;
        usize off = 0;
        while (off < static_cast<usize>(n)) {
            ssize_t w = ::write(to, buf + off, static_cast<usize>(n) - off);
            if (w == -1) {
                if (errno == EINTR) continue;
                return Err(Error::last_os_error());
            }
            if (w == 0) return Err(Error::from_static(&::vesk::io::error::WRITE_ALL_EOF));
            off += static_cast<usize>(w);
        }
        total += static_cast<u64>(n);
    }
}

Result<u64> copy_c(const char* from, const char* to) {
    unix::OpenOptions ro;
    ro.read = true;
    Result<unix::File> src = unix::File::open_c(from, ro);
    if (src.is_err()) return Err(static_cast<Error&&>(src.error()));
    Result<FileAttr> sa = src.value().file_attr();
    if (sa.is_err()) return Err(static_cast<Error&&>(sa.error()));
    const struct stat64& s = sa.value().stat;
    if (!S_ISREG(s.st_mode)) return Err(Error::from_static(&COPY_NOT_REGULAR));
    // The privilege bits stay with the source.
    u32 mode = s.st_mode & ~static_cast<u32>(S_ISUID | S_ISGID);

    // Opened without O_TRUNC: truncating before checking that the two are
    // not the same file would destroy the source.
    unix::OpenOptions wo;
    wo.write = true;
    wo.create = true;
    wo.mode = mode;
    Result<unix::File> dst = unix::File::open_c(to, wo);
    if (dst.is_err()) return Err(static_cast<Error&&>(dst.error()));
    Result<FileAttr> da = dst.value().file_attr();
    if (da.is_err()) return Err(static_cast<Error&&>(da.error()));
    const struct stat64& d = da.value().stat;
    if (d.st_dev == s.st_dev && d.st_ino == s.st_ino) return Err(Error::from_static(&COPY_ONTO_ITSELF));
    i32 in = src.value().as_raw_fd(), out = dst.value().as_raw_fd();
    bool dst_regular = S_ISREG(d.st_mode);
    if (dst_regular) {
        Result<Unit> t = dst.value().truncate(0);
        if (t.is_err()) return Err(static_cast<Error&&>(t.error()));
        Result<Unit> c = dst.value().set_permissions(mode);
        if (c.is_err()) return Err(static_cast<Error&&>(c.error()));
    }

    u64 written = 0;
    if (dst_regular && s.st_size > 0) {
        kc::KernelCopyOutcome r = kc::copy_regular_files(in, out, ~u64{0});
        if (r.kind == kc::KernelCopyOutcome::Kind::Done) return r.bytes;
        if (r.kind == kc::KernelCopyOutcome::Kind::Failed) return Err(static_cast<Error&&>(r.error));
        written = r.bytes;
    }
    if (s.st_size > 0 && !S_ISFIFO(d.st_mode) && !S_ISSOCK(d.st_mode)) {
        kc::KernelCopyOutcome r = kc::sendfile_splice(kc::KernelCopyMode::Sendfile, in, out, ~u64{0});
        if (r.kind == kc::KernelCopyOutcome::Kind::Done) return written + r.bytes;
        if (r.kind == kc::KernelCopyOutcome::Kind::Failed) return Err(static_cast<Error&&>(r.error));
        written += r.bytes;
    }
    Result<u64> rest = copy_loop(in, out);
    if (rest.is_err()) return rest;
    return written + rest.value();
}

Result<Unit> set_permissions_nofollow_c(const char* path, u32 mode) {
    // O_PATH: no read permission needed and a FIFO does not block the open.
    Result<int> opened = cvt::retry([&] { return ::open64(path, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (opened.is_err()) return Err(static_cast<Error&&>(opened.error()));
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
    return run_with_cstr<Result<unix::ReadDir>>(p.as_bytes(), [&](const char* c) { return unix::readdir(c, p); });
}

Result<Unit> mkdir(Path p, u32 mode) {
    return unit_call(p, [&](const char* c) { return ::mkdir(c, static_cast<mode_t>(mode)); });
}

Result<Unit> remove_dir(Path p) {
    return unit_call(p, [](const char* c) { return ::rmdir(c); });
}

Result<Unit> remove_file(Path p) {
    return unit_call(p, [](const char* c) { return ::unlink(c); });
}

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

Result<u64> copy(Path from, Path to) {
    return run_with_cstr2<Result<u64>>(from.as_bytes(), to.as_bytes(), copy_c);
}

Result<Unit> rename(Path from, Path to) { return unit_call2(from, to, ::rename); }

Result<Unit> hard_link(Path existing, Path link) {
    return unit_call2(existing, link, [](const char* a, const char* b) { return ::linkat(AT_FDCWD, a, AT_FDCWD, b, 0); });
}

Result<Unit> symlink(Path target, Path link) { return unit_call2(target, link, ::symlink); }

Result<PathBuf> read_link(Path p) {
    return run_with_cstr<Result<PathBuf>>(p.as_bytes(), [](const char* c) { return unix::readlink(c); });
}

Result<PathBuf> canonicalize(Path p) {
    return run_with_cstr<Result<PathBuf>>(p.as_bytes(), [](const char* c) -> Result<PathBuf> {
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

Result<Unit> chroot(Path p) {
    return unit_call(p, [](const char* c) { return ::chroot(c); });
}

Result<Unit> mkfifo(Path p, u32 mode) {
    return unit_call(p, [&](const char* c) { return ::mkfifo(c, static_cast<mode_t>(mode)); });
}

}  // namespace unix

}  // namespace vesk::sys::fs
