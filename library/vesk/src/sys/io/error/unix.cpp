/*
 * Maps raw errno numbers to portable error kinds and to message text, and reads the calling
 * thread's current number. No state is shared between the functions: a caller saves the number
 * with errno_ first, because a later C library call may overwrite it, and then hands it to the
 * other two. Those work on the number alone, so it may have been stored long before.
 */
#include <vesk/sys/io/error/unix.hpp>

#include <errno.h>
#include <string.h>

#include <core/panicking.hpp>

// Declared by hand because in GNU mode glibc's plain strerror_r is the variant that returns a char
// pointer and may leave buf untouched. This symbol is the POSIX form with an int result, which the
// sign test in error_string relies on.
extern "C" int __xpg_strerror_r(int errnum, char* buf, size_t buflen);

namespace vesk::sys::io::error::unix {

using ::core::io::error::ErrorKind;

// The mapping can't be reversed, since some numbers share a kind: EACCES and EPERM both give
// PermissionDenied, ENOSYS and EOPNOTSUPP both give Unsupported.
ErrorKind decode_error_kind(i32 errnum) {
    switch (errnum) {
        case E2BIG: return ErrorKind::ArgumentListTooLong;
        case EADDRINUSE: return ErrorKind::AddrInUse;
        case EADDRNOTAVAIL: return ErrorKind::AddrNotAvailable;
        case EBUSY: return ErrorKind::ResourceBusy;
        case ECONNABORTED: return ErrorKind::ConnectionAborted;
        case ECONNREFUSED: return ErrorKind::ConnectionRefused;
        case ECONNRESET: return ErrorKind::ConnectionReset;
        case EDEADLK: return ErrorKind::Deadlock;
        case EDQUOT: return ErrorKind::QuotaExceeded;
        case EEXIST: return ErrorKind::AlreadyExists;
        case EFBIG: return ErrorKind::FileTooLarge;
        case EHOSTUNREACH: return ErrorKind::HostUnreachable;
        case EINTR: return ErrorKind::Interrupted;
        case EINVAL: return ErrorKind::InvalidInput;
        case EISDIR: return ErrorKind::IsADirectory;
        case ELOOP: return ErrorKind::FilesystemLoop;
        case ENOENT: return ErrorKind::NotFound;
        case ENOMEM: return ErrorKind::OutOfMemory;
        case ENOSPC: return ErrorKind::StorageFull;
        case ENOSYS: return ErrorKind::Unsupported;
        case EMLINK: return ErrorKind::TooManyLinks;
        case ENAMETOOLONG: return ErrorKind::InvalidFilename;
        case ENETDOWN: return ErrorKind::NetworkDown;
        case ENETUNREACH: return ErrorKind::NetworkUnreachable;
        case ENOTCONN: return ErrorKind::NotConnected;
        case ENOTDIR: return ErrorKind::NotADirectory;
        case ENOTEMPTY: return ErrorKind::DirectoryNotEmpty;
        case EPIPE: return ErrorKind::BrokenPipe;
        case EROFS: return ErrorKind::ReadOnlyFilesystem;
        case ESPIPE: return ErrorKind::NotSeekable;
        case ESTALE: return ErrorKind::StaleNetworkFileHandle;
        case ETIMEDOUT: return ErrorKind::TimedOut;
        case ETXTBSY: return ErrorKind::ExecutableFileBusy;
        case EXDEV: return ErrorKind::CrossesDevices;
        case EINPROGRESS: return ErrorKind::InProgress;
        case EACCES: return ErrorKind::PermissionDenied;
        case EPERM: return ErrorKind::PermissionDenied;
        // A separate EWOULDBLOCK label would be a duplicate case and would not compile.
        case EAGAIN: return ErrorKind::WouldBlock;  // EWOULDBLOCK is the same number
        case EOPNOTSUPP: return ErrorKind::Unsupported;
        default: return ErrorKind::Uncategorized;
    }
}

i32 errno_() { return errno; }

usize error_string(i32 errnum, u8 (&buf)[ERROR_STRING_BUF]) {
    // Zeroed first, so that a call that writes nothing yields length 0 instead of stale bytes.
    memset(buf, 0, sizeof buf);
    // A positive return (for example ERANGE for an unknown number) still
    // leaves a message in the buffer; only a negative one is a failure.
    if (__xpg_strerror_r(errnum, reinterpret_cast<char*>(buf), sizeof buf) < 0) {
        ::core::panicking::panic("strerror_r failure", KELM_HERE());
    }
    // The bound ends the scan at 128 if no NUL turns up. With ENOENT in the C locale, "No such
    // file or directory" stops it at n = 25.
    usize n = 0;
    while (n < sizeof buf && buf[n] != 0) n++;
    return n;
}

}  // namespace vesk::sys::io::error::unix
