/*
 * Pins the translation of Linux errno numbers to portable error kinds with one table, run row by
 * row through decode_error_kind. The numbers are written out instead of using the errno macros, so
 * the table fixes the values themselves.
 */
#include <vesk/sys/io/error/unix.hpp>

#include <gtest/gtest.h>

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::sys::io::error::unix::decode_error_kind;

// Numbers as on Linux (the same on both targets for every entry here).
TEST(DecodeErrorKind, MappingTable) {
    // One expected pair; errnum is signed so that a negative number can be a row too.
    struct Case {
        int errnum;
        ErrorKind kind;
    };
    // Several numbers may share a kind: 1 and 13 both give PermissionDenied, 38 and 95 both give
    // Unsupported. Neighbours need not agree: 115 is InProgress while 114 stays Uncategorized.
    const Case cases[] = {
        {1, ErrorKind::PermissionDenied},   {2, ErrorKind::NotFound},
        {4, ErrorKind::Interrupted},        {7, ErrorKind::ArgumentListTooLong},
        {11, ErrorKind::WouldBlock},        {12, ErrorKind::OutOfMemory},
        {13, ErrorKind::PermissionDenied},  {16, ErrorKind::ResourceBusy},
        {17, ErrorKind::AlreadyExists},     {18, ErrorKind::CrossesDevices},
        {20, ErrorKind::NotADirectory},     {21, ErrorKind::IsADirectory},
        {22, ErrorKind::InvalidInput},      {26, ErrorKind::ExecutableFileBusy},
        {27, ErrorKind::FileTooLarge},      {28, ErrorKind::StorageFull},
        {29, ErrorKind::NotSeekable},       {30, ErrorKind::ReadOnlyFilesystem},
        {31, ErrorKind::TooManyLinks},      {32, ErrorKind::BrokenPipe},
        {35, ErrorKind::Deadlock},          {36, ErrorKind::InvalidFilename},
        {38, ErrorKind::Unsupported},       {39, ErrorKind::DirectoryNotEmpty},
        {40, ErrorKind::FilesystemLoop},    {95, ErrorKind::Unsupported},
        {98, ErrorKind::AddrInUse},         {99, ErrorKind::AddrNotAvailable},
        {100, ErrorKind::NetworkDown},      {101, ErrorKind::NetworkUnreachable},
        {103, ErrorKind::ConnectionAborted}, {104, ErrorKind::ConnectionReset},
        {107, ErrorKind::NotConnected},     {110, ErrorKind::TimedOut},
        {111, ErrorKind::ConnectionRefused}, {113, ErrorKind::HostUnreachable},
        {115, ErrorKind::InProgress},       {116, ErrorKind::StaleNetworkFileHandle},
        {122, ErrorKind::QuotaExceeded},
        // Unlisted numbers.
        {0, ErrorKind::Uncategorized},      {-1, ErrorKind::Uncategorized},
        {3, ErrorKind::Uncategorized},      {58, ErrorKind::Uncategorized},
        {114, ErrorKind::Uncategorized},    {4000, ErrorKind::Uncategorized},
    };
    // EXPECT and not ASSERT, so one wrong row does not hide the later ones; the printed number
    // tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(decode_error_kind(c.errnum), c.kind) << "errno " << c.errnum;
}

}  // namespace
