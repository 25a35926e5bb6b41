/*
 * Maps files with null as the failure value in place of MAP_FAILED; the result of unmapping is
 * ignored.
 */
#include <vesk/sys/pal/unix/mmap.hpp>

#include <sys/mman.h>

namespace vesk::sys::pal::unix::mmap {

u8* map_file_readonly(int fd, usize len) {
    void* p = ::mmap64(nullptr, len, PROT_READ, MAP_PRIVATE, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<u8*>(p);
}

void unmap(u8* ptr, usize len) { ::munmap(ptr, len); }

}  // namespace vesk::sys::pal::unix::mmap
