/*
 * Reads the unit indexes of a DWARF package and cuts the package's sections down to what one split
 * unit contributed. Package::new_ parses both indexes; find_cu then looks a DWO id up in the
 * compilation-unit index and walks that row's columns, turning each offset and size into a slice.
 * The tables and the results borrow the section bytes, which must outlive them. Bounds are settled
 * in parse, so the raw loads in the lookups rely on an index that parse filled or left empty.
 */
#include <vesk/backtrace_kelm/debuginfo/package.hpp>

namespace vesk::backtrace_kelm::debuginfo {

using core::option::None;
using core::option::Option;

namespace {

// Section identifiers of the offset and size tables.
constexpr u32 DW_SECT_INFO = 1;
constexpr u32 DW_SECT_V2_TYPES = 2;
constexpr u32 DW_SECT_ABBREV = 3;
constexpr u32 DW_SECT_LINE = 4;
constexpr u32 DW_SECT_V2_LOC = 5;  // LOCLISTS in version 5
constexpr u32 DW_SECT_STR_OFFSETS = 6;
constexpr u32 DW_SECT_V5_RNGLISTS = 8;


}  // namespace

Option<UnitIndex> UnitIndex::parse(Bytes section) {
    UnitIndex x;
    if (section.len == 0) return x;
    Reader r(section);
    // Version 5 has a 2-byte version and 2 bytes of padding where version 2
    // has one 4-byte version.
    u32 word = r.u32_();
    if (word == 2) x.version = 2;
    else if ((word & 0xFFFF) == 5) x.version = 5;
    else return None;
    x.columns = r.u32_();
    x.units = r.u32_();
    x.slots = r.u32_();
    if (!r.ok()) return None;
    // The slot count is a power of two above the unit count; the column
    // count is at most the number of section kinds.
    if (x.units && (x.slots == 0 || (x.slots & (x.slots - 1)) || x.units >= x.slots)) return None;
    if (x.units && (x.columns == 0 || x.columns > 16)) return None;
    if (x.units == 0) {
        x.slots = 0;
        return x;
    }
    // Cannot overflow 64 bits: units is below 2^32 and columns at most 16, so the table stays
    // under 2^38 bytes.
    u64 table = u64(x.units) * x.columns * 4;
    x.hashes = r.take(u64(x.slots) * 8);
    x.rows = r.take(u64(x.slots) * 4);
    x.ids = r.take(u64(x.columns) * 4);
    x.offsets = r.take(table);
    x.sizes = r.take(table);
    if (!r.ok()) return None;
    return x;
}

u32 UnitIndex::find(u64 signature) const {
    // Open addressing with double hashing. The step is forced odd and the slot count is a power of
    // two, so the probes reach each slot once before repeating. With 8 slots and signature
    // 0x300000005, h starts at 5 and the step is 3: slots 5, 0, 3, 6 and so on.
    if (slots == 0) return 0;
    u64 mask = slots - 1;
    u64 h = signature & mask;
    u64 step = ((signature >> 32) & mask) | 1;
    for (u32 probes = 0; probes < slots; probes++) {
        u32 row = u32(load_le(rows.ptr + h * 4, 4));
        if (row == 0) return 0;
        // A row above the unit count would send find_cu past the offset and size tables, so it
        // counts as absent.
        if (load_le(hashes.ptr + h * 8, 8) == signature) return row <= units ? row : 0;
        h = (h + step) & mask;
    }
    return 0;
}

Option<Package> Package::new_(const PackageSections& s) {
    Option<UnitIndex> cu = UnitIndex::parse(s.debug_cu_index);
    Option<UnitIndex> tu = UnitIndex::parse(s.debug_tu_index);
    if (cu.is_none() || tu.is_none()) return None;
    return Package{s, *cu, *tu};
}

Option<Sections> Package::find_cu(u64 dwo_id) const {
    u32 row = cu_index.find(dwo_id);
    if (row == 0) return None;
    const UnitIndex& x = cu_index;
    Sections out{};
    out.debug_str = sections.debug_str;
    bool has_info = false;
    for (u32 c = 0; c < x.columns; c++) {
        u32 id = u32(load_le(x.ids.ptr + c * 4, 4));
        // Rows are 1-based and stored whole: row 2 of a 3-column index has column 1 at (1 * 3 + 1)
        // * 4 = 16.
        usize at = (usize(row - 1) * x.columns + c) * 4;
        u64 offset = load_le(x.offsets.ptr + at, 4), size = load_le(x.sizes.ptr + at, 4);
        const Bytes* section = nullptr;
        Bytes* target = nullptr;
        switch (id) {
        case DW_SECT_INFO: section = &sections.debug_info, target = &out.debug_info; break;
        case DW_SECT_ABBREV: section = &sections.debug_abbrev, target = &out.debug_abbrev; break;
        case DW_SECT_LINE: section = &sections.debug_line, target = &out.debug_line; break;
        case DW_SECT_STR_OFFSETS:
            section = &sections.debug_str_offsets, target = &out.debug_str_offsets;
            break;
        case DW_SECT_V2_TYPES:
            if (x.version == 2) section = &sections.debug_types, target = &out.debug_types;
            break;
        case DW_SECT_V2_LOC:
            if (x.version == 2) section = &sections.debug_loc, target = &out.debug_loc;
            else section = &sections.debug_loclists, target = &out.debug_loclists;
            break;
        case DW_SECT_V5_RNGLISTS:
            if (x.version == 5) section = &sections.debug_rnglists, target = &out.debug_rnglists;
            break;
        }
        if (!section) continue;
        // The offset is compared first so that the subtraction cannot wrap.
        if (offset > section->len || size > section->len - offset) return None;
        *target = Bytes{section->ptr + offset, usize(size)};
        if (id == DW_SECT_INFO) has_info = true;
    }
    if (!has_info) return None;
    return out;
}

}  // namespace vesk::backtrace_kelm::debuginfo
