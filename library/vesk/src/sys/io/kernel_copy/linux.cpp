/*
 * Wraps the single system calls behind in-kernel copying and defines the process-wide flags that
 * record which of them are usable. Each copy wrapper folds the result and errno into one signed
 * number, so its caller need not read errno. The probe only returns its answer; storing it in the
 * flag is left to the caller.
 */
#include <vesk/sys/io/kernel_copy/linux.hpp>

#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <core/panic/location.hpp>
#include <core/panicking.hpp>

// Bound weakly: an older C library lacks it and the raw call is used.
#pragma weak copy_file_range

namespace vesk::sys::io::kernel_copy::linux {

using ::vesk::io::Error;

constinit std::atomic<u8> COPY_FILE_RANGE_SUPPORT{0};
constinit std::atomic<bool> SENDFILE_ENABLED{true};
constinit std::atomic<bool> SPLICE_ENABLED{true};

namespace {

ssize_t cfr(int in, int out, usize len) {
    // A weak symbol the C library lacks has a null address, so this test must precede the call.
    if (&::copy_file_range != nullptr) return ::copy_file_range(in, nullptr, out, nullptr, len, 0);
    return static_cast<ssize_t>(::syscall(SYS_copy_file_range, in, nullptr, out, nullptr, len, 0));
}

}  // namespace

namespace copy_regular_files_ {

u8 probe_copy_file_range_support() {
    // Invalid descriptors: a working call can only answer EBADF.
    if (cfr(-1, -1, 1) != -1) {
        static const char msg[] = "unexpected copy_file_range probe success";
        ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof msg - 1, KELM_HERE());
    }
    return errno == EBADF ? AVAILABLE : UNAVAILABLE;
}

}  // namespace copy_regular_files_

CopyEndpointMeta fd_to_meta(i32 fd) {
    auto a = ::vesk::sys::fs::unix::fstat_fd(fd);
    if (a.is_err()) return CopyEndpointMeta{::core::option::None};
    return CopyEndpointMeta{a.value()};
}

CopyParams properties_of_fd(i32 fd) { return CopyParams{fd_to_meta(fd), fd}; }

isize copy_file_range_once(i32 reader, i32 writer, usize len) {
    ssize_t r = cfr(reader, writer, len);
    // Zero stays free to mean that nothing was copied, as at the end of the source; EINTR (4)
    // comes back as -4.
    return r >= 0 ? static_cast<isize>(r) : -static_cast<isize>(errno);
}

isize sendfile_once(i32 reader, i32 writer, usize len) {
    // sendfile takes the destination first, the reverse of this function's parameters. The null
    // offset makes it read from, and advance, the reader's own file offset.
    ssize_t r = ::sendfile64(writer, reader, nullptr, len);
    return r >= 0 ? static_cast<isize>(r) : -static_cast<isize>(errno);
}

isize splice_once(i32 reader, i32 writer, usize len) {
    ssize_t r = ::splice(reader, nullptr, writer, nullptr, len, 0);
    return r >= 0 ? static_cast<isize>(r) : -static_cast<isize>(errno);
}

}  // namespace vesk::sys::io::kernel_copy::linux
