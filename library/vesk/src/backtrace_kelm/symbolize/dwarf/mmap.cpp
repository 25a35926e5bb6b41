/*
 * Maps a file for its whole length and hands the mapping to an Mmap, which owns it from then on;
 * each failure on the way gives none.
 */
#include <vesk/backtrace_kelm/symbolize/dwarf/mmap.hpp>
#include <vesk/sys/fs/unix/file.hpp>
#include <vesk/sys/pal/unix/mmap.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf::mmap {

#pragma push_macro("unix")
#undef unix
// A length of 0 marks a moved-from object, whose range now belongs to another Mmap and must not be
// unmapped here.
Mmap::~Mmap() {
    if (len_) vesk::sys::pal::unix::mmap::unmap(ptr_, len_);
}

core::option::Option<Mmap> mmap(vesk::path::Path path) {
    vesk::sys::fs::unix::OpenOptions opts;
    opts.read = true;
    auto file = vesk::sys::fs::unix::File::open(path, opts);
    if (file.is_err()) return core::option::None;
    auto attr = file.value().file_attr();
    if (attr.is_err()) return core::option::None;
    usize len = usize(attr.value().size());
    u8* p = vesk::sys::pal::unix::mmap::map_file_readonly(file.value().as_raw_fd(), len);
    // The descriptor closes with `file`; the mapping stays valid without it.
    if (!p) return core::option::None;
    return Mmap(p, len);
}
#pragma pop_macro("unix")

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::mmap
