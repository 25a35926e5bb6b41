/*
 * Builds pipe ends from file descriptors and supplies the reader's composite reads by handing the
 * shared vesk::io algorithms a callback to the reader itself. Errors from creating or duplicating
 * descriptors are moved out to the caller unchanged.
 */
#include <vesk/io/pipe.hpp>

#include <vesk/sys/pipe/unix.hpp>

namespace vesk::io::pipe {

using ::core::result::Err;

Result<Unit> PipeReader::read_exact(SliceMut<u8> buf) const {
    // The shared algorithm carries its reader as a plain void*, so const is cast away here; the
    // callback only calls the const read, which leaves the object unmodified.
    return default_read_exact(
        const_cast<PipeReader*>(this), [](void* s, SliceMut<u8> b) { return static_cast<PipeReader*>(s)->read(b); },
        buf);
}

Result<usize> PipeReader::read_to_string(String& buf) const {
    return default_read_to_string(
        const_cast<PipeReader*>(this),
        [](void* s, Vec<u8>& b) { return static_cast<PipeReader*>(s)->read_to_end(b); }, buf);
}

Result<PipeReader> PipeReader::try_clone() const {
    Result<FileDesc> fd = fd_.try_clone();
    if (fd.is_err()) return Err(static_cast<Error&&>(fd.error()));
    return PipeReader(static_cast<FileDesc&&>(fd.value()));
}

Result<PipeWriter> PipeWriter::try_clone() const {
    Result<FileDesc> fd = fd_.try_clone();
    if (fd.is_err()) return Err(static_cast<Error&&>(fd.error()));
    return PipeWriter(static_cast<FileDesc&&>(fd.value()));
}

Result<PipePair> pipe() {
    Result<::vesk::sys::pipe::unix::Pipe> p = ::vesk::sys::pipe::unix::pipe();
    if (p.is_err()) return Err(static_cast<Error&&>(p.error()));
    return PipePair{PipeReader(static_cast<FileDesc&&>(p.value().read)),
                    PipeWriter(static_cast<FileDesc&&>(p.value().write))};
}

}  // namespace vesk::io::pipe
