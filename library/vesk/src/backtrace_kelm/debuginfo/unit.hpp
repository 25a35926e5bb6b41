// Compilation units of DWARF versions 2 to 5: their headers, abbreviation
// tables, attribute values and the entries of their trees. Everything
// borrows the section bytes it was read from.
#pragma once

#include <alloc/vec.hpp>
#include <core/option.hpp>
#include <vesk/backtrace_kelm/debuginfo/reader.hpp>

namespace vesk::backtrace_kelm::debuginfo {

// The sections a context is built over; an absent section is empty.
struct Sections {
    Bytes debug_abbrev, debug_addr, debug_aranges, debug_info, debug_line, debug_line_str, debug_macinfo,
        debug_macro, debug_str, debug_str_offsets, debug_types, debug_loc, debug_loclists, debug_ranges,
        debug_rnglists;
};

struct AttrSpec {
    u64 name;
    u64 form;
    i64 implicit_const;
};

struct Abbrev {
    u64 code;
    u64 tag;
    bool children;
    u32 first_spec;
    u32 spec_count;
};

// The abbreviation table of a unit, sorted by code.
struct Abbrevs {
    ::alloc::vec::Vec<Abbrev> list;
    ::alloc::vec::Vec<AttrSpec> specs;

    bool parse(Bytes section, u64 offset);
    const Abbrev* find(u64 code) const;
};

// One attribute value, classified by what its form means.
struct Value {
    enum class Kind : u8 {
        None,
        Unsigned,
        Signed,
        Address,
        AddressIndex,
        String,
        StrOffset,
        LineStrOffset,
        StrIndex,
        UnitRef,    // offset from the unit's start
        InfoRef,    // offset in the unit's section
        AltRef,     // offset in the supplementary file's info section
        AltString,  // offset in the supplementary file's string section
        SecOffset,
        RngListIndex,
        Block,
        Flag,
    };
    Kind kind = Kind::None;
    u64 u = 0;
    Bytes bytes{nullptr, 0};
};

struct Range {
    u64 begin, end;  // end exclusive
};

class Unit {
public:
    Bytes info;  // the section holding the unit
    u64 offset;  // of the unit's header
    u64 dies;    // of its first entry
    u64 end;
    u16 version;
    u8 unit_type;
    u8 address_size;
    bool dwarf64;
    Abbrevs abbrevs;
    // From the root entry.
    u64 root_tag = 0;
    u64 str_offsets_base = 0, addr_base = 0, rnglists_base = 0, ranges_base = 0, base_address = 0;
    bool has_line = false;
    u64 line_offset = 0;
    Bytes name{nullptr, 0}, comp_dir{nullptr, 0};
    bool has_dwo_id = false;
    u64 dwo_id = 0;
    Bytes dwo_name{nullptr, 0};
    ::alloc::vec::Vec<Range> ranges;
    // The supplementary file's string section, for its string forms.
    Bytes sup_str{nullptr, 0};

    // A skeleton: its functions live in a split unit elsewhere.
    bool is_skeleton() const;

    // Reads the header at `at` of `info` and its root entry; `sup_str` is
    // the supplementary file's string section (empty without one).
    static core::option::Option<Unit> parse(const Sections& s, Bytes info, u64 at, bool split,
                                            Bytes sup_str = {nullptr, 0});

    // Reads the value of `spec` at the reader.
    Value read_value(Reader& r, const AttrSpec& spec) const;
    // Skips the value of a form.
    void skip_value(Reader& r, u64 form) const;
    // The string a value names, when it names one in these sections.
    core::option::Option<Bytes> string(const Sections& s, const Value& v) const;
    // The address a value names (direct or through the address table).
    core::option::Option<u64> address(const Sections& s, const Value& v) const;
    // Appends the ranges of an entry with these attributes.
    bool entry_ranges(const Sections& s, const Value& low, const Value& high, const Value& ranges,
                      ::alloc::vec::Vec<Range>& out) const;
};

}  // namespace vesk::backtrace_kelm::debuginfo

