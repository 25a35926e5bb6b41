// One line of the kernel's mapping list "/proc/self/maps", and the list.
#pragma once

#include <alloc/vec.hpp>
#include <core/option.hpp>
#include <core/result.hpp>
#include <vesk/ffi/os_str.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf::parse_running_mmaps {

struct MapsEntry {
    vesk::ffi::os_str::OsString pathname;  // empty for an anonymous mapping
    usize start, end;                      // the address range, end exclusive
    u64 offset;

    // "invalid map entry" for any malformed line.
    static core::result::Result<MapsEntry, core::Str> from_str(core::Str line);
};

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::parse_running_mmaps

// The entry owns its bytes through a vector, which moves bitwise.
template <>
struct alloc::raw_vec::TriviallyRelocatable<vesk::backtrace_kelm::symbolize::dwarf::parse_running_mmaps::MapsEntry>
    : std::true_type {};

namespace vesk::backtrace_kelm::symbolize::dwarf::parse_running_mmaps {

// Every line of the list, in file order; none when the file cannot be read
// as text or any line is malformed.
core::option::Option<::alloc::vec::Vec<MapsEntry>> read_maps();

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::parse_running_mmaps
