/*
 * Hands out buffers and file mappings as plain slices while the stash's two vectors keep the
 * ownership.
 */
#include <vesk/backtrace_kelm/symbolize/dwarf/stash.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf::stash {

core::SliceMut<u8> Stash::allocate(usize size) {
    auto raw = ::alloc::raw_vec::RawVec<u8>::with_capacity_zeroed(size);
    buffers.push(::alloc::vec::Vec<u8>::from_raw_parts(raw.ptr(), size, raw.capacity()));
    return {raw.ptr(), size};
}

core::Slice<u8> Stash::keep_mapping(mmap::Mmap map) {
    // The slice is taken before the move, which sets map's length to 0.
    core::Slice<u8> bytes = map.bytes();
    mappings.push(static_cast<mmap::Mmap&&>(map));
    return bytes;
}

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::stash
