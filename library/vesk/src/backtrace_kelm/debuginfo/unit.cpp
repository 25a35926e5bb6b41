/*
 * Decodes a compilation unit: its header, its abbreviation table, and the root entry's names,
 * section bases and address ranges. Unit::parse drives the rest: it loads the abbreviations, reads
 * the root's attributes as raw Values, then resolves them through string, address and
 * entry_ranges. Resolution has to wait until the root entry is read, because indexed strings and
 * addresses depend on bases that are attributes of the same entry. Readers carry a sticky error
 * flag, so a run of reads is checked once at its end, and an offset past its section is turned
 * into length + 1 to start the reader in the failed state.
 */
#include <vesk/backtrace_kelm/debuginfo/constants.hpp>
#include <vesk/backtrace_kelm/debuginfo/unit.hpp>

#include <core/slice/sort/unstable.hpp>

namespace vesk::backtrace_kelm::debuginfo {

using core::option::None;
using core::option::Option;
using Kind = Value::Kind;

bool Abbrevs::parse(Bytes section, u64 offset) {
    Reader r(section, usize(offset > section.len ? section.len + 1 : offset));
    // Stays true while codes strictly increase; a repeated code clears it as well.
    bool sorted = true;
    for (;;) {
        u64 code = r.uleb();
        if (!r.ok()) return false;
        if (code == 0) break;
        u64 tag = r.uleb();
        bool children = r.u8_() != 0;
        // The specs of all abbreviations share one vector; each abbreviation keeps the index of
        // its first spec and a count, since pointers would not survive the vector's growth.
        u32 first = u32(specs.len());
        for (;;) {
            u64 name = r.uleb(), form = r.uleb();
            // The constant of this form sits in the abbreviation table, not in the entry, so it
            // has to be read here to keep the cursor aligned.
            i64 value = form == dw::FORM_implicit_const ? r.sleb() : 0;
            if (!r.ok()) return false;
            if (name == 0 && form == 0) break;
            specs.push({name, form, value});
        }
        if (list.len() && list.as_slice()[list.len() - 1].code >= code) sorted = false;
        list.push({code, tag, children, first, u32(specs.len() - first)});
    }
    // Producers number abbreviations in order; a table that does not is
    // sorted once, so that lookups stay a binary search.
    if (!sorted) {
        auto by_code = [](const Abbrev& x, const Abbrev& y) { return x.code < y.code; };
        core::slice::sort::unstable::sort(list.as_mut_ptr(), list.len(), by_code);
    }
    return true;
}

const Abbrev* Abbrevs::find(u64 code) const {
    const Abbrev* a = list.as_slice().ptr;
    usize n = list.len();
    // Tables numbered 1, 2, 3 and so on are answered by direct index. With codes 1, 2, 3, 5, code
    // 5 exceeds the length 4 and falls to the binary search, which lands on index 3. The test
    // against 1 keeps code 0 from indexing before the array.
    if (code >= 1 && code <= n && a[code - 1].code == code) return &a[code - 1];
    usize lo = 0, hi = n;
    while (lo < hi) {
        usize mid = lo + (hi - lo) / 2;
        if (a[mid].code < code) lo = mid + 1;
        else hi = mid;
    }
    return lo < n && a[lo].code == code ? &a[lo] : nullptr;
}

// Consumes exactly the bytes of one value and tags them without resolving anything, so strings and
// addresses behind an index or offset cost nothing until string or address is called. An unknown
// form has an unknown size and fails the reader. On failure the returned value is meaningless; the
// caller must test r.ok().
Value Unit::read_value(Reader& r, const AttrSpec& spec) const {
    u64 form = spec.form;
    Value v;
    // The real form precedes the value in the entry. After four indirections a form that is still
    // indirect reaches the default case and fails, which bounds a chain of them.
    for (int indirections = 0; form == dw::FORM_indirect && indirections < 4; indirections++) form = r.uleb();
    switch (form) {
    case dw::FORM_addr: v.kind = Kind::Address, v.u = r.address(address_size); break;
    case dw::FORM_addrx:
    case dw::FORM_GNU_addr_index: v.kind = Kind::AddressIndex, v.u = r.uleb(); break;
    case dw::FORM_addrx1: v.kind = Kind::AddressIndex, v.u = r.fixed(1); break;
    case dw::FORM_addrx2: v.kind = Kind::AddressIndex, v.u = r.fixed(2); break;
    case dw::FORM_addrx3: v.kind = Kind::AddressIndex, v.u = r.fixed(3); break;
    case dw::FORM_addrx4: v.kind = Kind::AddressIndex, v.u = r.fixed(4); break;
    case dw::FORM_data1: v.kind = Kind::Unsigned, v.u = r.fixed(1); break;
    case dw::FORM_data2: v.kind = Kind::Unsigned, v.u = r.fixed(2); break;
    case dw::FORM_data4: v.kind = Kind::Unsigned, v.u = r.fixed(4); break;
    case dw::FORM_data8: v.kind = Kind::Unsigned, v.u = r.fixed(8); break;
    case dw::FORM_data16: v.kind = Kind::Block, v.bytes = r.take(16); break;
    case dw::FORM_udata: v.kind = Kind::Unsigned, v.u = r.uleb(); break;
    case dw::FORM_sdata: v.kind = Kind::Signed, v.u = u64(r.sleb()); break;
    case dw::FORM_implicit_const: v.kind = Kind::Signed, v.u = u64(spec.implicit_const); break;
    case dw::FORM_flag: v.kind = Kind::Flag, v.u = r.u8_(); break;
    case dw::FORM_flag_present: v.kind = Kind::Flag, v.u = 1; break;
    case dw::FORM_string: v.kind = Kind::String, v.bytes = r.cstr(); break;
    case dw::FORM_strp: v.kind = Kind::StrOffset, v.u = r.offset(dwarf64); break;
    case dw::FORM_line_strp: v.kind = Kind::LineStrOffset, v.u = r.offset(dwarf64); break;
    case dw::FORM_strp_sup:
    case dw::FORM_GNU_strp_alt: v.kind = Kind::AltString, v.u = r.offset(dwarf64); break;
    case dw::FORM_strx:
    case dw::FORM_GNU_str_index: v.kind = Kind::StrIndex, v.u = r.uleb(); break;
    case dw::FORM_strx1: v.kind = Kind::StrIndex, v.u = r.fixed(1); break;
    case dw::FORM_strx2: v.kind = Kind::StrIndex, v.u = r.fixed(2); break;
    case dw::FORM_strx3: v.kind = Kind::StrIndex, v.u = r.fixed(3); break;
    case dw::FORM_strx4: v.kind = Kind::StrIndex, v.u = r.fixed(4); break;
    case dw::FORM_ref1: v.kind = Kind::UnitRef, v.u = r.fixed(1); break;
    case dw::FORM_ref2: v.kind = Kind::UnitRef, v.u = r.fixed(2); break;
    case dw::FORM_ref4: v.kind = Kind::UnitRef, v.u = r.fixed(4); break;
    case dw::FORM_ref8: v.kind = Kind::UnitRef, v.u = r.fixed(8); break;
    case dw::FORM_ref_udata: v.kind = Kind::UnitRef, v.u = r.uleb(); break;
    // Version 2 writes references between units at the address size.
    case dw::FORM_ref_addr: v.kind = Kind::InfoRef, v.u = version <= 2 ? r.address(address_size) : r.offset(dwarf64); break;
    case dw::FORM_ref_sup4: v.kind = Kind::AltRef, v.u = r.fixed(4); break;
    case dw::FORM_ref_sup8: v.kind = Kind::AltRef, v.u = r.fixed(8); break;
    case dw::FORM_GNU_ref_alt: v.kind = Kind::AltRef, v.u = r.offset(dwarf64); break;
    case dw::FORM_ref_sig8: v.kind = Kind::Unsigned, v.u = r.fixed(8); break;
    case dw::FORM_sec_offset: v.kind = Kind::SecOffset, v.u = r.offset(dwarf64); break;
    case dw::FORM_rnglistx: v.kind = Kind::RngListIndex, v.u = r.uleb(); break;
    case dw::FORM_loclistx: v.kind = Kind::Unsigned, v.u = r.uleb(); break;
    case dw::FORM_exprloc:
    case dw::FORM_block: v.kind = Kind::Block, v.bytes = r.take(r.uleb()); break;
    case dw::FORM_block1: v.kind = Kind::Block, v.bytes = r.take(r.fixed(1)); break;
    case dw::FORM_block2: v.kind = Kind::Block, v.bytes = r.take(r.fixed(2)); break;
    case dw::FORM_block4: v.kind = Kind::Block, v.bytes = r.take(r.fixed(4)); break;
    default: r.fail();
    }
    return v;
}

// Goes through read_value so that skipping and reading cannot disagree on a form's size; blocks
// and strings are sliced, not copied.
void Unit::skip_value(Reader& r, u64 form) const { read_value(r, AttrSpec{0, form, 0}); }

Option<Unit> Unit::parse(const Sections& s, Bytes info, u64 at, bool split, Bytes sup_str) {
    Reader r(info, usize(at > info.len ? info.len + 1 : at));
    bool dwarf64;
    u64 len = r.initial_length(&dwarf64);
    // The length counts the bytes after itself, so it is checked against what remains and then
    // added to the current position to give the unit's end.
    if (!r.ok() || len > r.remaining()) return None;
    u64 end = r.pos() + len;
    Unit u{info, at, 0, end, 0, 0, 0, dwarf64, {}};
    u.sup_str = sup_str;
    u.version = r.u16_();
    u64 abbrev_offset;
    // Version 5 puts the unit type and address size ahead of the abbreviation offset; earlier
    // versions have no type and put the address size last.
    if (u.version >= 5) {
        u.unit_type = r.u8_();
        u.address_size = r.u8_();
        abbrev_offset = r.offset(dwarf64);
        if (u.unit_type == dw::UT_skeleton || u.unit_type == dw::UT_split_compile) {
            u.has_dwo_id = true;
            u.dwo_id = r.u64_();
        } else if (u.unit_type == dw::UT_type || u.unit_type == dw::UT_split_type) {
            // A type unit's header goes on with an 8-byte signature and an offset to its type.
            // Both are passed over so that dies lands on the first entry.
            r.skip(8);
            r.offset(dwarf64);
        }
    } else {
        u.unit_type = dw::UT_compile;
        abbrev_offset = r.offset(dwarf64);
        u.address_size = r.u8_();
    }
    // The reader spans the whole section, so a header longer than its declared unit shows up only
    // as a position past end.
    if (!r.ok() || u.version < 2 || u.version > 5 || r.pos() > end) return None;
    u.dies = r.pos();
    if (!u.abbrevs.parse(s.debug_abbrev, abbrev_offset)) return None;

    // The root entry: what the unit's lookups need from it.
    Reader e(Bytes{info.ptr, usize(end)}, usize(u.dies));
    // The reader stops at the unit's end, so root attributes cannot run into the next unit. Code
    // 0, a null entry, is in no table and yields no abbreviation.
    const Abbrev* a = u.abbrevs.find(e.uleb());
    if (!e.ok() || !a) return None;
    u.root_tag = a->tag;
    // Kept raw until the loop is over: a name given as a string index may come before the
    // attribute that sets str_offsets_base.
    Value low, high, ranges, name, comp_dir, dwo_name;
    const AttrSpec* spec = u.abbrevs.specs.as_slice().ptr + a->first_spec;
    for (u32 i = 0; i < a->spec_count; i++) {
        Value v = u.read_value(e, spec[i]);
        switch (spec[i].name) {
        case dw::AT_low_pc: low = v; break;
        case dw::AT_high_pc: high = v; break;
        case dw::AT_ranges: ranges = v; break;
        case dw::AT_name: name = v; break;
        case dw::AT_comp_dir: comp_dir = v; break;
        case dw::AT_stmt_list: u.has_line = true, u.line_offset = v.u; break;
        case dw::AT_str_offsets_base: u.str_offsets_base = v.u; break;
        case dw::AT_addr_base:
        case dw::AT_GNU_addr_base: u.addr_base = v.u; break;
        case dw::AT_rnglists_base: u.rnglists_base = v.u; break;
        case dw::AT_GNU_ranges_base: u.ranges_base = v.u; break;
        case dw::AT_dwo_name:
        case dw::AT_GNU_dwo_name: dwo_name = v; break;
        case dw::AT_GNU_dwo_id: u.has_dwo_id = true, u.dwo_id = v.u; break;
        }
    }
    if (!e.ok()) return None;
    // Version 4 split units find their string offsets from the start; a
    // version 5 split unit's range-list offsets follow the header of its
    // section when no base is given.
    if (split && u.version < 5) u.str_offsets_base = 0;
    // The header is the length field (4 bytes, or 12 in the 64-bit format), then version, address
    // size, segment selector size and offset count, 8 bytes together: 12 or 20.
    if (split && u.version >= 5 && u.rnglists_base == 0) u.rnglists_base = dwarf64 ? 20 : 12;
    if (auto n = u.string(s, name); n.is_some()) u.name = *n;
    if (auto d = u.string(s, comp_dir); d.is_some()) u.comp_dir = *d;
    if (auto d = u.string(s, dwo_name); d.is_some()) u.dwo_name = *d;
    // Must come before entry_ranges, which takes base_address as the initial base of a range list.
    // It also needs addr_base when the low address is an index.
    if (auto b = u.address(s, low); b.is_some()) u.base_address = *b;
    // A bad range list does not reject the unit. What was appended before the error is dropped,
    // leaving the unit with no ranges instead of some of them.
    if (!u.entry_ranges(s, low, high, ranges, u.ranges)) u.ranges.truncate(0);
    return u;
}

bool Unit::is_skeleton() const {
    // Version 5 has its own tag for skeletons. The earlier GNU form uses an ordinary compile unit,
    // told apart by the name of a DWO file next to the id.
    return has_dwo_id && (root_tag == dw::TAG_skeleton_unit || (root_tag == dw::TAG_compile_unit && dwo_name.len));
}

// Gives bytes borrowed from a section, without the NUL. None covers values that are not strings as
// well as offsets out of bounds or text with no terminator.
Option<Bytes> Unit::string(const Sections& s, const Value& v) const {
    bool ok = false;
    Bytes b{nullptr, 0};
    switch (v.kind) {
    case Kind::String: return v.bytes;
    case Kind::StrOffset: b = string_at(s.debug_str, v.u, &ok); break;
    case Kind::LineStrOffset: b = string_at(s.debug_line_str, v.u, &ok); break;
    case Kind::AltString: b = string_at(sup_str, v.u, &ok); break;
    case Kind::StrIndex: {
        u64 width = dwarf64 ? 8 : 4;
        // Without a base (a version 4 split unit) the table starts at 0.
        u64 base = str_offsets_base;
        // Steps over the section's header: length, version and padding take 8 bytes, or 16 in the
        // 64-bit format. In a 32-bit unit, index 3 is then read at 8 + 3 * 4 = 20, and the offset
        // found there leads into debug_str.
        if (version >= 5 && base == 0) base = dwarf64 ? 16 : 8;
        Reader r(s.debug_str_offsets, usize(base + v.u * width > s.debug_str_offsets.len ? s.debug_str_offsets.len + 1
                                                                                           : base + v.u * width));
        u64 off = r.offset(dwarf64);
        if (!r.ok()) return None;
        b = string_at(s.debug_str, off, &ok);
        break;
    }
    default: return None;
    }
    if (!ok) return None;
    return b;
}

Option<u64> Unit::address(const Sections& s, const Value& v) const {
    if (v.kind == Kind::Address) return v.u;
    if (v.kind != Kind::AddressIndex) return None;
    u64 at;
    // The index comes straight from the data, so both steps are checked for overflow. With 8-byte
    // addresses and a base of 8, index 3 is read at 3 * 8 + 8 = 32.
    if (__builtin_mul_overflow(v.u, u64(address_size), &at) || __builtin_add_overflow(at, addr_base, &at)) return None;
    Reader r(s.debug_addr, usize(at > s.debug_addr.len ? s.debug_addr.len + 1 : at));
    u64 a = r.address(address_size);
    if (!r.ok()) return None;
    return a;
}

// A range list takes precedence over the low and high addresses. False means the description could
// not be read in full; ranges already appended stay in out, so the caller has to discard them, as
// parse does. Empty and inverted ranges are dropped without an error.
bool Unit::entry_ranges(const Sections& s, const Value& low, const Value& high, const Value& ranges,
                        ::alloc::vec::Vec<Range>& out) const {
    if (ranges.kind != Kind::None) {
        if (version >= 5) {
            // Range lists of version 5: an offset, or an index into the
            // offsets table after the unit's base.
            u64 at;
            if (ranges.kind == Kind::RngListIndex) {
                u64 width = dwarf64 ? 8 : 4;
                Reader t(s.debug_rnglists,
                         usize(rnglists_base + ranges.u * width > s.debug_rnglists.len ? s.debug_rnglists.len + 1
                                                                                       : rnglists_base + ranges.u * width));
                // Offsets in the table count from the base, not from the start of the section.
                at = rnglists_base + t.offset(dwarf64);
                if (!t.ok()) return false;
            } else {
                at = ranges.u;
            }
            Reader r(s.debug_rnglists, usize(at > s.debug_rnglists.len ? s.debug_rnglists.len + 1 : at));
            u64 base = base_address;
            // Caps the entries followed in one list; running out counts as a failure.
            for (usize steps = 0; steps < 1 << 20; steps++) {
                u8 kind = r.u8_();
                if (!r.ok()) return false;
                u64 b = 0, e = 0;
                // Wraps a raw index so that address applies the unit's base and bounds checks to
                // it.
                Value ix{Kind::AddressIndex, 0, {nullptr, 0}};
                switch (kind) {
                case 0: return true;  // end of list
                case 1: {             // base_addressx
                    ix.u = r.uleb();
                    auto a = address(s, ix);
                    if (a.is_none()) return false;
                    base = *a;
                    continue;
                }
                case 2: {  // startx_endx
                    ix.u = r.uleb();
                    auto a = address(s, ix);
                    ix.u = r.uleb();
                    auto z = address(s, ix);
                    if (a.is_none() || z.is_none()) return false;
                    b = *a, e = *z;
                    break;
                }
                case 3: {  // startx_length
                    ix.u = r.uleb();
                    auto a = address(s, ix);
                    if (a.is_none()) return false;
                    b = *a, e = *a + r.uleb();
                    break;
                }
                // Both offsets count from the current base; the comma fixes the order of the two
                // reads.
                case 4: b = base + r.uleb(), e = base + r.uleb(); break;  // offset_pair
                case 5: base = r.address(address_size); continue;         // base_address
                case 6: b = r.address(address_size), e = r.address(address_size); break;
                case 7: b = r.address(address_size), e = b + r.uleb(); break;
                default: return false;
                }
                if (!r.ok()) return false;
                if (b < e) out.push({b, e});
            }
            return false;
        }
        // Version 2 to 4: pairs of addresses in .debug_ranges; all ones
        // selects a new base, two zeros end the list.
        u64 at = ranges.u + ranges_base;
        Reader r(s.debug_ranges, usize(at > s.debug_ranges.len ? s.debug_ranges.len + 1 : at));
        u64 base = base_address;
        // Eight bytes need their own case, since shifting a 64-bit one by 64 is undefined. For
        // 4-byte addresses the marker is 0xFFFFFFFF.
        u64 all_ones = address_size == 8 ? ~u64(0) : (u64(1) << (8 * address_size)) - 1;
        for (usize steps = 0; steps < 1 << 20; steps++) {
            u64 b = r.address(address_size), e = r.address(address_size);
            if (!r.ok()) return false;
            if (b == 0 && e == 0) return true;
            if (b == all_ones) {
                base = e;
                continue;
            }
            // The pair is compared before the base is added, as both ends are relative to it.
            if (b < e) out.push({base + b, base + e});
        }
        return false;
    }
    auto b = address(s, low);
    if (b.is_none()) return false;
    u64 e;
    // The form decides the meaning: a constant is a size, an address is the end itself. Low 0x1000
    // with constant 0x40 gives [0x1000, 0x1040).
    if (high.kind == Kind::Unsigned || high.kind == Kind::Signed) {
        e = *b + high.u;  // version 4 and later: the size
    } else {
        auto z = address(s, high);
        if (z.is_none()) return false;
        e = *z;
    }
    // A high address at or below the low one adds nothing, yet still counts as success.
    if (*b < e) out.push({*b, e});
    return true;
}

}  // namespace vesk::backtrace_kelm::debuginfo
