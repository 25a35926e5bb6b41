// The arena of one mapping: inflated sections and the extra files mapped
// for it live until the stash is destroyed, so the views it hands out stay
// valid that long (neither heap buffers nor mappings ever move).
#pragma once

#include <alloc/vec.hpp>
#include <core/primitive.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf/mmap.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf::stash {

class Stash {
public:
    ::alloc::vec::Vec<::alloc::vec::Vec<u8>> buffers;
    ::alloc::vec::Vec<mmap::Mmap> mappings;

    // A zero-filled buffer of exactly `size` bytes (no allocation for 0).
    core::SliceMut<u8> allocate(usize size);
    // Keeps the mapping for the stash's lifetime; returns its bytes.
    core::Slice<u8> keep_mapping(mmap::Mmap map);
};

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::stash
