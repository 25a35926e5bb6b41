// A DWARF package: the split units of many objects in one file, found by
// their DWO id through the compilation-unit index (versions 2 and 5).
#pragma once

#include <core/option.hpp>
#include <vesk/backtrace_kelm/debuginfo/unit.hpp>

namespace vesk::backtrace_kelm::debuginfo {

// The sections of a package file; an absent section is empty.
struct PackageSections {
    Bytes debug_cu_index, debug_tu_index, debug_abbrev, debug_info, debug_line, debug_str, debug_str_offsets,
        debug_loc, debug_loclists, debug_rnglists, debug_types;
};

// A unit index: a hash table of signatures to rows, and per row the offset
// and size of the unit's contribution to each section column.
struct UnitIndex {
    u32 version = 0;  // 0: an empty index
    u32 columns = 0, units = 0, slots = 0;
    Bytes hashes{nullptr, 0}, rows{nullptr, 0}, ids{nullptr, 0}, offsets{nullptr, 0}, sizes{nullptr, 0};

    // An empty section gives an empty index; a malformed one gives none.
    static core::option::Option<UnitIndex> parse(Bytes section);
    // The row (1-based) of a signature; 0 when absent.
    u32 find(u64 signature) const;
};

class Package {
public:
    PackageSections sections;
    UnitIndex cu_index, tu_index;

    // Fails when either unit index cannot be read.
    static core::option::Option<Package> new_(const PackageSections& s);
    // The sections of the split compilation unit with this DWO id, each
    // cut down to the unit's contribution.
    core::option::Option<Sections> find_cu(u64 dwo_id) const;
};

}  // namespace vesk::backtrace_kelm::debuginfo
