// `core::io::error::ErrorKind`: the 42 categories every I/O error value
// classifies itself into, with their names (Debug) and texts (Display).
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::io::error {

// One byte; the numbering is part of the binary interface.
enum class ErrorKind : u8 {
    NotFound = 0,
    PermissionDenied = 1,
    ConnectionRefused = 2,
    ConnectionReset = 3,
    HostUnreachable = 4,
    NetworkUnreachable = 5,
    ConnectionAborted = 6,
    NotConnected = 7,
    AddrInUse = 8,
    AddrNotAvailable = 9,
    NetworkDown = 10,
    BrokenPipe = 11,
    AlreadyExists = 12,
    WouldBlock = 13,
    NotADirectory = 14,
    IsADirectory = 15,
    DirectoryNotEmpty = 16,
    ReadOnlyFilesystem = 17,
    FilesystemLoop = 18,
    StaleNetworkFileHandle = 19,
    InvalidInput = 20,
    InvalidData = 21,
    TimedOut = 22,
    WriteZero = 23,
    StorageFull = 24,
    NotSeekable = 25,
    QuotaExceeded = 26,
    FileTooLarge = 27,
    ResourceBusy = 28,
    ExecutableFileBusy = 29,
    Deadlock = 30,
    CrossesDevices = 31,
    TooManyLinks = 32,
    InvalidFilename = 33,
    ArgumentListTooLong = 34,
    Interrupted = 35,
    Unsupported = 36,
    UnexpectedEof = 37,
    OutOfMemory = 38,
    InProgress = 39,
    Other = 40,
    Uncategorized = 41,
};

inline constexpr usize ERROR_KIND_COUNT = 42;

// A (pointer, length) text that can live in constant data.
struct KindText {
    const char* ptr;
    usize len;
};

// Parallel tables indexed by the kind's value.
extern const KindText ERROR_KIND_NAMES[ERROR_KIND_COUNT];
extern const KindText ERROR_KIND_TEXTS[ERROR_KIND_COUNT];

// The Display text of a kind.
inline Str as_str(ErrorKind k) {
    const KindText& t = ERROR_KIND_TEXTS[static_cast<u8>(k)];
    return Str(t.ptr, t.len);
}
// The Debug name of a kind.
inline Str name(ErrorKind k) {
    const KindText& t = ERROR_KIND_NAMES[static_cast<u8>(k)];
    return Str(t.ptr, t.len);
}

}  // namespace core::io::error

// Both forms write straight to the formatter's sink: width, fill and
// precision do not apply.
KELM_FMT_FORM(core::fmt::Display, ::core::io::error::ErrorKind);
KELM_FMT_FORM(core::fmt::Debug, ::core::io::error::ErrorKind);
