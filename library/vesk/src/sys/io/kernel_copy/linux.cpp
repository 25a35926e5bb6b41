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

constexpr u8 NOT_PROBED = 0, UNAVAILABLE = 1, AVAILABLE = 2;

ssize_t cfr(int in, int out, usize len) {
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

KernelCopyOutcome copy_regular_files(i32 reader, i32 writer, u64 max_len) {
    u8 support = COPY_FILE_RANGE_SUPPORT.load(std::memory_order_relaxed);
    if (support == UNAVAILABLE) return KernelCopyOutcome::fallback(0);
    bool probed = support == AVAILABLE;
    u64 written = 0;
    while (written < max_len) {
        u64 left = max_len - written;
        ssize_t r = cfr(reader, writer, left < COPY_FILE_RANGE_CHUNK ? left : COPY_FILE_RANGE_CHUNK);
        if (r >= 0 && !probed) {
            COPY_FILE_RANGE_SUPPORT.store(AVAILABLE, std::memory_order_relaxed);
            probed = true;
        }
        if (r == 0) return written == 0 ? KernelCopyOutcome::fallback(0) : KernelCopyOutcome::done(written);
        if (r > 0) {
            written += static_cast<u64>(r);
            continue;
        }
        int e = errno;
        // Retried: the loop has made no call with a partial effect.
        if (e == EINTR) continue;
        if (e == EOVERFLOW) return KernelCopyOutcome::fallback(written);
        if (written == 0) {
            if (e == ENOSYS || e == EPERM || e == EOPNOTSUPP) {
                if (!probed)
                    COPY_FILE_RANGE_SUPPORT.store(copy_regular_files_::probe_copy_file_range_support(),
                                                  std::memory_order_relaxed);
                return KernelCopyOutcome::fallback(0);
            }
            if (e == EXDEV || e == EINVAL || e == EBADF) {
                if (!probed) COPY_FILE_RANGE_SUPPORT.store(AVAILABLE, std::memory_order_relaxed);
                return KernelCopyOutcome::fallback(0);
            }
        }
        return KernelCopyOutcome::failed(Error::from_raw_os_error(e), written);
    }
    return KernelCopyOutcome::done(written);
}

KernelCopyOutcome sendfile_splice(KernelCopyMode mode, i32 reader, i32 writer, u64 max_len) {
    std::atomic<bool>& enabled = mode == KernelCopyMode::Sendfile ? SENDFILE_ENABLED : SPLICE_ENABLED;
    if (!enabled.load(std::memory_order_relaxed)) return KernelCopyOutcome::fallback(0);
    u64 written = 0;
    while (written < max_len) {
        u64 left = max_len - written;
        usize chunk = left < SENDFILE_SPLICE_CHUNK ? left : SENDFILE_SPLICE_CHUNK;
        ssize_t r = mode == KernelCopyMode::Sendfile ? ::sendfile64(writer, reader, nullptr, chunk)
                                                     : ::splice(reader, nullptr, writer, nullptr, chunk, 0);
        if (r == 0) break;
        if (r > 0) {
            written += static_cast<u64>(r);
            continue;
        }
        int e = errno;
        if (e == EINTR) continue;
        // Bytes already in the sink are reported with the fallback, never
        // lost: the caller continues from the descriptors' offsets.
        if (e == ENOSYS || e == EPERM) {
            if (written == 0) enabled.store(false, std::memory_order_relaxed);
            return KernelCopyOutcome::fallback(written);
        }
        if (e == EINVAL) return KernelCopyOutcome::fallback(written);
        if (e == EOVERFLOW && mode == KernelCopyMode::Sendfile) return KernelCopyOutcome::fallback(written);
        return KernelCopyOutcome::failed(Error::from_raw_os_error(e), written);
    }
    return KernelCopyOutcome::done(written);
}

}  // namespace vesk::sys::io::kernel_copy::linux
