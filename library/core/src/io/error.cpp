/*
 * Holds the constant name and text of each ErrorKind and prints them through the formatter. Debug
 * goes through name() into the first table, Display through as_str() into the second. Both lookups
 * use the kind's numeric value as the index with no bounds check, so the order of the two tables
 * must follow the enum exactly.
 */
#include <core/io/error.hpp>

#include <core/fmt/rt.hpp>

namespace core::io::error {

// sizeof of a literal counts its terminating NUL, hence the minus one: T("Other") has size 6 and
// gets length 5. The argument must be a string literal, because sizeof of a pointer would give the
// pointer's size.
#define T(s) KindText{s, sizeof(s) - 1}
// Entry i names the kind whose value is i, so WouldBlock = 13 must be the fourteenth entry. A
// surplus entry fails to compile, but a forgotten one does not: the later names shift down and the
// last slot becomes a null pointer with length 0.
const KindText ERROR_KIND_NAMES[ERROR_KIND_COUNT] = {
    T("NotFound"),
    T("PermissionDenied"),
    T("ConnectionRefused"),
    T("ConnectionReset"),
    T("HostUnreachable"),
    T("NetworkUnreachable"),
    T("ConnectionAborted"),
    T("NotConnected"),
    T("AddrInUse"),
    T("AddrNotAvailable"),
    T("NetworkDown"),
    T("BrokenPipe"),
    T("AlreadyExists"),
    T("WouldBlock"),
    T("NotADirectory"),
    T("IsADirectory"),
    T("DirectoryNotEmpty"),
    T("ReadOnlyFilesystem"),
    T("FilesystemLoop"),
    T("StaleNetworkFileHandle"),
    T("InvalidInput"),
    T("InvalidData"),
    T("TimedOut"),
    T("WriteZero"),
    T("StorageFull"),
    T("NotSeekable"),
    T("QuotaExceeded"),
    T("FileTooLarge"),
    T("ResourceBusy"),
    T("ExecutableFileBusy"),
    T("Deadlock"),
    T("CrossesDevices"),
    T("TooManyLinks"),
    T("InvalidFilename"),
    T("ArgumentListTooLong"),
    T("Interrupted"),
    T("Unsupported"),
    T("UnexpectedEof"),
    T("OutOfMemory"),
    T("InProgress"),
    T("Other"),
    T("Uncategorized"),
};

// Same order as the names: NotSeekable = 25 selects "seek on unseekable file". A new kind needs an
// entry here, one above and a higher ERROR_KIND_COUNT.
const KindText ERROR_KIND_TEXTS[ERROR_KIND_COUNT] = {
    T("entity not found"),
    T("permission denied"),
    T("connection refused"),
    T("connection reset"),
    T("host unreachable"),
    T("network unreachable"),
    T("connection aborted"),
    T("not connected"),
    T("address in use"),
    T("address not available"),
    T("network down"),
    T("broken pipe"),
    T("entity already exists"),
    T("operation would block"),
    T("not a directory"),
    T("is a directory"),
    T("directory not empty"),
    T("read-only filesystem or storage medium"),
    T("filesystem loop or indirection limit (e.g. symlink loop)"),
    T("stale network file handle"),
    T("invalid input parameter"),
    T("invalid data"),
    T("timed out"),
    T("write zero"),
    T("no storage space"),
    T("seek on unseekable file"),
    T("quota exceeded"),
    T("file too large"),
    T("resource busy"),
    T("executable file busy"),
    T("deadlock"),
    T("cross-device link or rename"),
    T("too many links"),
    T("invalid filename"),
    T("argument list too long"),
    T("operation interrupted"),
    T("unsupported"),
    T("unexpected end of file"),
    T("out of memory"),
    T("in progress"),
    T("other error"),
    T("uncategorized error"),
};
#undef T

}  // namespace core::io::error

namespace core::fmt {

using ::core::io::error::ErrorKind;

// `value` must point to an ErrorKind; the result is that of write_str, where true means the sink
// failed.
bool Display<ErrorKind>::fmt(const void* value, Formatter& f) {
    return f.write_str(::core::io::error::as_str(*static_cast<const ErrorKind*>(value)));
}

bool Debug<ErrorKind>::fmt(const void* value, Formatter& f) {
    return f.write_str(::core::io::error::name(*static_cast<const ErrorKind*>(value)));
}

}  // namespace core::fmt
