// The loops of the in-kernel copy, over the platform's single calls
// (copy_file_range, sendfile, splice): they keep the platform's names, and
// live here because retrying and falling back are vesk::io's algorithms.
#include <vesk/sys/io/kernel_copy/linux.hpp>

#include <errno.h>

namespace vesk::sys::io::kernel_copy::linux {

using ::vesk::io::Error;

// Steps through the range in kernel calls of at most COPY_FILE_RANGE_CHUNK bytes. With max_len 0
// the loop is skipped and the result is done(0), unless the call is already marked unavailable.
KernelCopyOutcome copy_regular_files(i32 reader, i32 writer, u64 max_len) {
    u8 support = COPY_FILE_RANGE_SUPPORT.load(std::memory_order_relaxed);
    if (support == UNAVAILABLE) return KernelCopyOutcome::fallback(0);
    bool probed = support == AVAILABLE;
    u64 written = 0;
    while (written < max_len) {
        u64 left = max_len - written;
        isize r = copy_file_range_once(reader, writer, left < COPY_FILE_RANGE_CHUNK ? left : COPY_FILE_RANGE_CHUNK);
        if (r >= 0 && !probed) {
            COPY_FILE_RANGE_SUPPORT.store(AVAILABLE, std::memory_order_relaxed);
            probed = true;
        }
        // A zero before any progress is not taken as end of file, since some pseudo-files report
        // no length yet have content to read. After progress it does mean the end.
        if (r == 0) return written == 0 ? KernelCopyOutcome::fallback(0) : KernelCopyOutcome::done(written);
        if (r > 0) {
            written += static_cast<u64>(r);
            continue;
        }
        int e = static_cast<int>(-r);
        // Retried: the loop has made no call with a partial effect.
        if (e == EINTR) continue;
        if (e == EOVERFLOW) return KernelCopyOutcome::fallback(written);
        if (written == 0) {
            if (e == ENOSYS || e == EPERM || e == EOPNOTSUPP) {
                // These codes can mean a missing or blocked system call, or a refusal for these
                // files only, so a separate probe decides what is cached for later copies.
                if (!probed)
                    COPY_FILE_RANGE_SUPPORT.store(copy_regular_files_::probe_copy_file_range_support(),
                                                  std::memory_order_relaxed);
                return KernelCopyOutcome::fallback(0);
            }
            // These errors concern this pair of descriptors, for example files on different
            // filesystems. They prove the call itself exists, so later copies may still try it.
            if (e == EXDEV || e == EINVAL || e == EBADF) {
                if (!probed) COPY_FILE_RANGE_SUPPORT.store(AVAILABLE, std::memory_order_relaxed);
                return KernelCopyOutcome::fallback(0);
            }
        }
        // Once bytes have moved, the codes above land here too: EXDEV after 4096 bytes is a
        // failure carrying 4096, not a fallback.
        return KernelCopyOutcome::failed(Error::from_raw_os_error(e), written);
    }
    return KernelCopyOutcome::done(written);
}

KernelCopyOutcome sendfile_splice(KernelCopyMode mode, i32 reader, i32 writer, u64 max_len) {
    // Each mode has its own switch, so losing splice leaves sendfile in use.
    std::atomic<bool>& enabled = mode == KernelCopyMode::Sendfile ? SENDFILE_ENABLED : SPLICE_ENABLED;
    if (!enabled.load(std::memory_order_relaxed)) return KernelCopyOutcome::fallback(0);
    u64 written = 0;
    while (written < max_len) {
        u64 left = max_len - written;
        usize chunk = left < SENDFILE_SPLICE_CHUNK ? left : SENDFILE_SPLICE_CHUNK;
        isize r = mode == KernelCopyMode::Sendfile ? sendfile_once(reader, writer, chunk)
                                                   : splice_once(reader, writer, chunk);
        // Unlike the loop above, a zero on the first call counts as the end and gives done(0).
        if (r == 0) break;
        if (r > 0) {
            written += static_cast<u64>(r);
            continue;
        }
        int e = static_cast<int>(-r);
        if (e == EINTR) continue;
        // Bytes already in the sink are reported with the fallback, never
        // lost: the caller continues from the descriptors' offsets.
        if (e == ENOSYS || e == EPERM) {
            // Only a refusal on the first call turns the mode off for the process; after progress
            // the call evidently works.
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
