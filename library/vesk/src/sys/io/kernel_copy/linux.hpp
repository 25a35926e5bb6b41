// In-kernel copying between two descriptors: copy_file_range for file to
// file, sendfile or splice otherwise, with the process-wide memory of which
// calls work on this kernel. The loops copy through the descriptors'
// offsets, so a caller falling back after UseFallback(n) continues from
// where they stopped.
#pragma once

// `linux` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("linux")
#undef linux

#include <atomic>

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/fs/unix/attr.hpp>

#pragma push_macro("linux")
#undef linux
#pragma push_macro("unix")
#undef unix

namespace vesk::sys::io::kernel_copy::linux {

struct KernelCopyOutcome {
    enum class Kind : u8 { Done = 0, Failed = 1, UseFallback = 2 };
    Kind kind;
    u64 bytes;
    ::vesk::io::Error error;  // only for Failed; a moved-out word otherwise

    static KernelCopyOutcome done(u64 n) { return {Kind::Done, n, ::vesk::io::Error::from_raw(0)}; }
    static KernelCopyOutcome fallback(u64 n) { return {Kind::UseFallback, n, ::vesk::io::Error::from_raw(0)}; }
    static KernelCopyOutcome failed(::vesk::io::Error e, u64 n) {
        return {Kind::Failed, n, static_cast<::vesk::io::Error&&>(e)};
    }
};

enum class KernelCopyMode : u8 { Sendfile = 0, Splice = 1 };

inline constexpr u64 COPY_FILE_RANGE_CHUNK = 0x40000000;
inline constexpr u64 SENDFILE_SPLICE_CHUNK = 0x7ffff000;

// 0 not probed, 1 unavailable, 2 available. Relaxed byte accesses: racing
// probes store the same answer.
extern constinit std::atomic<u8> COPY_FILE_RANGE_SUPPORT;
inline constexpr u8 NOT_PROBED = 0, UNAVAILABLE = 1, AVAILABLE = 2;
// Cleared for good once the call proves unusable on this system.
extern constinit std::atomic<bool> SENDFILE_ENABLED;
extern constinit std::atomic<bool> SPLICE_ENABLED;

// What a copy endpoint knows of its descriptor: its attributes, or nothing
// when they could not be read (the error is dropped).
struct CopyEndpointMeta {
    ::core::option::Option<::vesk::sys::fs::unix::FileAttr> stat;  // None: Unknown
    bool is_unknown() const { return stat.is_none(); }
};

// The description of an endpoint: its metadata and its descriptor.
struct CopyParams {
    CopyEndpointMeta meta;
    ::core::option::Option<i32> fd;
};

// statx on the descriptor (AT_EMPTY_PATH), else fstat64.
CopyEndpointMeta fd_to_meta(i32 fd);
// The description of a file, and of the standard descriptors 0, 1 and 2
// behind the stream locks.
CopyParams properties_of_fd(i32 fd);

// The copy loops (defined with vesk::io's algorithms): until max_len bytes,
// the end of the source, or a fallback or failure; EINTR is retried.
KernelCopyOutcome copy_regular_files(i32 reader, i32 writer, u64 max_len);
KernelCopyOutcome sendfile_splice(KernelCopyMode mode, i32 reader, i32 writer, u64 max_len);

// Single calls through the descriptors' offsets: the byte count, or minus
// the error number.
isize copy_file_range_once(i32 reader, i32 writer, usize len);
isize sendfile_once(i32 reader, i32 writer, usize len);
isize splice_once(i32 reader, i32 writer, usize len);

namespace copy_regular_files_ {
// 1 (unavailable) or 2 (available).
u8 probe_copy_file_range_support();
}  // namespace copy_regular_files_

}  // namespace vesk::sys::io::kernel_copy::linux

#pragma pop_macro("linux")
#pragma pop_macro("unix")
