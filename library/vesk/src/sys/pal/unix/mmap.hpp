#pragma once

#include <core/primitive.hpp>

#pragma push_macro("unix")
#undef unix
namespace vesk::sys::pal::unix::mmap {

// A private read-only mapping of `len` bytes of the open file `fd` from
// offset 0; null when the kernel refuses (an empty length included).
u8* map_file_readonly(int fd, usize len);
// Removes the mapping of exactly [ptr, ptr + len).
void unmap(u8* ptr, usize len);

}  // namespace vesk::sys::pal::unix::mmap
#pragma pop_macro("unix")
