/*
 * Turns open options into open(2) flags and runs the system calls of an open file. Opening goes
 * through open_flags, which refuses inconsistent options before the kernel sees them, then open64,
 * and ends in a File that owns the descriptor. Calls that sync, resize or change the mode are
 * repeated on EINTR, while locking, seeking and setting times make one attempt. Link reading and
 * the descriptor's debug form are free functions, the second relying on the first.
 */
#include <vesk/sys/fs/unix/file.hpp>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <alloc/alloc.hpp>
#include <alloc/raw_vec.hpp>
#include <core/fmt/builders.hpp>
#include <core/num/error.hpp>
#include <vesk/sys/fs/unix/cvt.hpp>
#include <vesk/sys/helpers/small_c_string.hpp>

namespace vesk::sys::fs::unix {

using ::core::result::Err;
using ::vesk::io::Error;
using ::core::io::error::ErrorKind;

namespace {

using cvt::retry_unit;
inline Result<Unit> cvt_unit(int r) { return cvt::unit(r); }

Error invalid(const char* text, usize n) { return Error::new_str(ErrorKind::InvalidInput, ::core::Str(text, n)); }

// sizeof counts the closing NUL, hence the minus one; the argument has to be a literal, as a
// pointer would give the wrong length.
#define KELM_INVALID(lit) invalid(lit, sizeof(lit) - 1)

}  // namespace

// append is tested first and implies writing, so append with or without write gives O_WRONLY |
// O_APPEND, and read only widens it to O_RDWR.
Result<i32> OpenOptions::get_access_mode() const {
    if (append) return read ? O_RDWR | O_APPEND : O_WRONLY | O_APPEND;
    if (read && write) return O_RDWR;
    if (write) return O_WRONLY;
    if (read) return O_RDONLY;
    // No access was asked for; the message depends on whether a creation option shows that writing
    // was intended.
    if (truncate || create || create_new)
        return Err(KELM_INVALID("creating or truncating a file requires write or append access"));
    return Err(KELM_INVALID("must specify at least one of read, write, or append access"));
}

Result<i32> OpenOptions::get_creation_mode() const {
    if (!write && !append) {
        if (truncate || create || create_new)
            return Err(KELM_INVALID("creating or truncating a file requires write or append access"));
    } else if (append && truncate && !create_new) {
        // Appending and truncating contradict each other, except with create_new, where the file
        // is new and has nothing to cut.
        return Err(KELM_INVALID("creating or truncating a file requires write or append access"));
    }
    // create_new wins over create and truncate; O_EXCL makes the open fail if the name already
    // exists.
    if (create_new) return O_CREAT | O_EXCL;
    if (create && truncate) return O_CREAT | O_TRUNC;
    if (create) return O_CREAT;
    if (truncate) return O_TRUNC;
    return 0;
}

Result<i32> OpenOptions::open_flags() const {
    Result<i32> access = get_access_mode();
    if (access.is_err()) return access;
    Result<i32> creation = get_creation_mode();
    if (creation.is_err()) return creation;
    // Custom flags can add bits but not change the access mode, because their O_ACCMODE bits are
    // masked off. For example, write, create and truncate give O_CLOEXEC | O_WRONLY | O_CREAT |
    // O_TRUNC.
    return O_CLOEXEC | access.value() | creation.value() | (custom_flags & ~O_ACCMODE);
}

Result<File> File::open_c(const char* path, const OpenOptions& opts) {
    Result<i32> flags = opts.open_flags();
    if (flags.is_err()) return Err(static_cast<Error&&>(flags.error()));
    // The kernel uses the mode only when the call creates a file, and reduces it by the umask.
    Result<int> fd = cvt::retry([&] { return ::open64(path, flags.value(), static_cast<mode_t>(opts.mode)); });
    if (fd.is_err()) return Err(static_cast<Error&&>(fd.error()));
    return File(FileDesc::from_raw_fd(fd.value()));
}

Result<File> File::open(::vesk::path::Path path, const OpenOptions& opts) {
    return ::vesk::sys::helpers::small_c_string::run_with_cstr<Result<File>>(
        path.as_bytes(), [&](const char* p) { return open_c(p, opts); });
}

Result<Unit> File::fsync() const {
    return retry_unit([&] { return ::fsync(as_raw_fd()); });
}

Result<Unit> File::datasync() const {
    return retry_unit([&] { return ::fdatasync(as_raw_fd()); });
}

Result<Unit> File::truncate(u64 size) const {
    // off64_t is signed, so a larger size would turn negative in the cast below.
    if (size > 0x7FFFFFFFFFFFFFFFull) return Err(Error::new_(ErrorKind::InvalidInput, {}));
    return retry_unit([&] { return ::ftruncate64(as_raw_fd(), static_cast<off64_t>(size)); });
}

Result<Unit> File::set_permissions(u32 mode) const {
    return retry_unit([&] { return ::fchmod(as_raw_fd(), static_cast<mode_t>(mode)); });
}

Result<Unit> File::set_times(const FileTimestamps& times) const {
    struct timespec ts[2];
    // futimens expects the access time first and the modification time second.
    const Option<::vesk::time::SystemTime>* t[2] = {&times.accessed, &times.modified};
    for (int i = 0; i < 2; i++) {
        if (t[i]->is_some()) {
            ts[i].tv_sec = (*t[i])->inner.t.tv_sec;
            ts[i].tv_nsec = (*t[i])->inner.t.tv_nsec;
        } else {
            ts[i].tv_sec = 0;
            // UTIME_OMIT leaves that timestamp as it is, and tv_sec is then ignored.
            ts[i].tv_nsec = UTIME_OMIT;
        }
    }
    return cvt_unit(::futimens(as_raw_fd(), ts));
}

// A signal during the wait comes back as an EINTR error with the lock not taken. flock locks
// belong to the open file description, so descriptors made by dup share one lock.
Result<Unit> File::lock() const { return cvt_unit(::flock(as_raw_fd(), LOCK_EX)); }
Result<Unit> File::lock_shared() const { return cvt_unit(::flock(as_raw_fd(), LOCK_SH)); }
// With LOCK_NB a conflicting lock gives EWOULDBLOCK at once instead of a wait.
Result<Unit> File::try_lock() const { return cvt_unit(::flock(as_raw_fd(), LOCK_EX | LOCK_NB)); }
Result<Unit> File::try_lock_shared() const { return cvt_unit(::flock(as_raw_fd(), LOCK_SH | LOCK_NB)); }
Result<Unit> File::unlock() const { return cvt_unit(::flock(as_raw_fd(), LOCK_UN)); }

Result<File> File::duplicate() const {
    Result<FileDesc> d = fd_.try_clone();
    if (d.is_err()) return Err(static_cast<Error&&>(d.error()));
    return File(static_cast<FileDesc&&>(d.value()));
}

Result<u64> File::seek(::vesk::io::SeekTarget pos) const {
    int whence = pos.whence == ::vesk::io::SeekTarget::Whence::Start ? SEEK_SET
                 : pos.whence == ::vesk::io::SeekTarget::Whence::End ? SEEK_END
                                                                      : SEEK_CUR;
    off64_t r = ::lseek64(as_raw_fd(), pos.offset, whence);
    if (r == -1) return Err(Error::last_os_error());
    return static_cast<u64>(r);
}

// readlink(2) neither adds a NUL nor reports a cut-off target, so only a result shorter than the
// buffer is known to be whole. A target of exactly 256 bytes fills the first buffer and is read
// again into a larger one.
Result<::vesk::path::PathBuf> readlink(const char* path) {
    Vec<u8> buf = Vec<u8>::with_capacity(256);
    for (;;) {
        ssize_t n = ::readlink(path, reinterpret_cast<char*>(buf.as_mut_ptr()), buf.capacity());
        if (n == -1) return Err(Error::last_os_error());
        if (static_cast<usize>(n) < buf.capacity()) {
            // Returns before the shrinking step, which would otherwise ask for a block of zero
            // bytes.
            if (n == 0) return ::vesk::path::PathBuf();
            usize len = static_cast<usize>(n);
            buf.set_len(len);
            // Shrink the block to exactly the target.
            ::alloc::raw_vec::RawVecInner raw = buf.into_raw_parts(&len);
            u8* p = ::__kelmc::__kelm_realloc(raw.ptr, raw.cap, 1, len);
            if (p == nullptr) ::alloc::alloc::handle_alloc_error({len, 1});
            return ::vesk::path::PathBuf(Vec<u8>::from_raw_parts(p, len, len));
        }
        // Counts the full buffer as used, so that reserve(1) must grow it. With the length left at
        // 0 the spare capacity would satisfy the request, and the loop would repeat the same call
        // forever.
        buf.set_len(static_cast<usize>(n));
        buf.reserve(1);
    }
}

// Each lookup may fail without failing the output: the field is left out, and the descriptor
// number is still shown.
bool debug_path_fd(i32 fd, ::core::fmt::Formatter& f, ::core::Str name) {
    auto b = f.debug_struct(name);
    b.field("fd", fd);
    char link[32];
    cvt::proc_fd_path(fd, link);
    Result<::vesk::path::PathBuf> p = readlink(link);
    if (p.is_ok()) b.field("path", p.value());
    int flags = ::fcntl(fd, F_GETFL);
    // The access values are 0, 1 and 2; 3 is none of them, so neither read nor write is claimed.
    if (flags != -1 && (flags & O_ACCMODE) != 3) {
        int acc = flags & O_ACCMODE;
        b.field("read", acc == O_RDONLY || acc == O_RDWR);
        b.field("write", acc == O_WRONLY || acc == O_RDWR);
    }
    return b.finish();
}

}  // namespace vesk::sys::fs::unix

namespace core::fmt {

bool Debug<::vesk::sys::fs::unix::OpenOptions>::fmt(const void* value, Formatter& f) {
    auto* o = static_cast<const ::vesk::sys::fs::unix::OpenOptions*>(value);
    ::vesk::sys::fs::unix::Mode m{o->mode};
    return f.debug_struct("OpenOptions")
        .field("read", o->read)
        .field("write", o->write)
        .field("append", o->append)
        .field("truncate", o->truncate)
        .field("create", o->create)
        .field("create_new", o->create_new)
        .field("custom_flags", o->custom_flags)
        .field("mode", m)
        .finish();
}

bool Debug<::vesk::sys::fs::unix::File>::fmt(const void* value, Formatter& f) {
    return ::vesk::sys::fs::unix::debug_path_fd(static_cast<const ::vesk::sys::fs::unix::File*>(value)->as_raw_fd(), f,
                                                "File");
}

}  // namespace core::fmt
