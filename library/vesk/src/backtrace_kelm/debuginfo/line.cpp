/*
 * Runs a unit's line-number program once and keeps the outcome searchable by address.
 * LineTable::parse reads the header, builds one path per file entry, then executes the opcodes,
 * which append rows and group them into sequences sorted by start. `find` depends on that sorting,
 * and `path` on file numbers being direct indexes into `paths`. After a false result the tables
 * may be partly filled, so callers must go by the result.
 */
#include <vesk/backtrace_kelm/debuginfo/constants.hpp>
#include <vesk/backtrace_kelm/debuginfo/search.hpp>
#include <vesk/backtrace_kelm/debuginfo/line.hpp>

#include <core/slice/sort/unstable.hpp>
#include <core/str/converts.hpp>

namespace vesk::backtrace_kelm::debuginfo {

using core::option::None;
using core::option::Option;

namespace {

// Serves directories and files alike; for a directory, parse makes no use of `dir`. The name is a
// view, and parse copies it when it builds a path.
struct Entry {
    Bytes name;
    u64 dir;
};

// Version 5 directory and file tables: a format list, then the entries.
bool read_entry_table(Reader& r, const Unit& u, const Sections& s, ::alloc::vec::Vec<Entry>& out) {
    u8 format_count = r.u8_();
    AttrSpec formats[16];
    if (format_count > 16) return false;
    // Braces guarantee evaluation from left to right, so the content type is read before the form.
    for (u8 i = 0; i < format_count; i++) formats[i] = {r.uleb(), r.uleb(), 0};
    u64 count = r.uleb();
    // Keeps a damaged count from running the loop longer than the number of bytes left.
    if (!r.ok() || count > r.remaining()) return false;
    for (u64 k = 0; k < count; k++) {
        Entry e{{nullptr, 0}, 0};
        for (u8 i = 0; i < format_count; i++) {
            // Fields that are not kept must still be decoded to reach the next one.
            Value v = u.read_value(r, formats[i]);
            if (formats[i].name == dw::LNCT_path) {
                if (auto b = u.string(s, v); b.is_some()) e.name = *b;
            } else if (formats[i].name == dw::LNCT_directory_index) {
                e.dir = v.u;
            }
        }
        if (!r.ok()) return false;
        out.push(e);
    }
    return true;
}

bool absolute(Bytes p) { return p.len && p.ptr[0] == '/'; }

// An absolute part discards what came before. "/src", "lib", "a.c" give "/src/lib/a.c", but
// "/src", "/usr/include", "a.h" give "/usr/include/a.h".
void append(::alloc::vec::Vec<u8>& path, Bytes part) {
    if (part.len == 0) return;
    if (absolute(part)) path.truncate(0);
    else if (path.len() && path.as_slice().ptr[path.len() - 1] != '/') path.push('/');
    path.extend_from_slice(part);
}

}  // namespace

bool LineTable::parse(const Sections& s, const Unit& u) {
    // An offset past the section is replaced before the cast, so where usize is 32 bits it cannot
    // be cut down to a valid position.
    Reader r(s.debug_line, usize(u.line_offset > s.debug_line.len ? s.debug_line.len + 1 : u.line_offset));
    bool dwarf64;
    u64 len = r.initial_length(&dwarf64);
    if (!r.ok() || len > r.remaining()) return false;
    usize end = r.pos() + usize(len);
    Reader h(Bytes{s.debug_line.ptr, end}, r.pos());
    u16 version = h.u16_();
    if (version < 2 || version > 5) return false;
    u8 address_size = u.address_size;
    if (version >= 5) {
        address_size = h.u8_();
        h.u8_();  // segment selector size
    }
    u64 header_len = h.offset(dwarf64);
    if (!h.ok() || header_len > h.remaining()) return false;
    // Must be computed here, since header_len counts from this position. Header fields not read
    // below are thereby skipped.
    usize program = h.pos() + usize(header_len);
    u8 min_inst = h.u8_();
    if (version >= 4) h.u8_();  // maximum operations per instruction
    bool default_is_stmt = h.u8_() != 0;
    i8 line_base = h.i8_();
    u8 line_range = h.u8_();
    u8 opcode_base = h.u8_();
    u8 lengths[256] = {};
    // Operand counts of the standard opcodes; with opcode_base 13 these are opcodes 1 to 12.
    for (u32 i = 1; i < opcode_base; i++) lengths[i] = h.u8_();
    // line_range is a divisor below, so zero has to be refused.
    if (!h.ok() || line_range == 0 || opcode_base == 0) return false;
    static_cast<void>(default_is_stmt);

    ::alloc::vec::Vec<Entry> dirs, files;
    if (version >= 5) {
        if (!read_entry_table(h, u, s, dirs) || !read_entry_table(h, u, s, files)) return false;
    } else {
        // Index 0 is the unit's directory; files count from 1.
        dirs.push({u.comp_dir, 0});
        for (;;) {
            Bytes d = h.cstr();
            if (!h.ok()) return false;
            if (d.len == 0) break;
            dirs.push({d, 0});
        }
        // Placeholder that keeps file number 1 at index 1.
        files.push({{nullptr, 0}, 0});
        for (;;) {
            Bytes f = h.cstr();
            if (!h.ok()) return false;
            if (f.len == 0) break;
            u64 dir = h.uleb();
            // Modification time and file length, read only to get past them.
            h.uleb();
            h.uleb();
            files.push({f, dir});
        }
    }
    if (!h.ok()) return false;

    // Paths: the file's name under its directory under the unit's directory.
    for (usize i = 0; i < files.len(); i++) {
        const Entry& f = files.as_slice()[i];
        ::alloc::vec::Vec<u8> p;
        // An entry without a name still adds an empty slot below, so later file numbers keep their
        // place.
        if (f.name.len) {
            append(p, u.comp_dir);
            if (f.dir < dirs.len()) append(p, dirs.as_slice()[f.dir].name);
            append(p, f.name);
        }
        // This check is what permits the unchecked conversion below.
        bool utf8 = f.name.len && core::str::converts::from_utf8(p.as_slice()).is_ok();
        has_path.push(utf8 ? 1 : 0);
        paths.push(utf8 ? ::alloc::string::String::from_utf8_unchecked(static_cast<::alloc::vec::Vec<u8>&&>(p))
                        : ::alloc::string::String());
    }

    // The state machine.
    Reader p(Bytes{s.debug_line.ptr, end}, program);
    u64 address = 0;
    u32 file = 1, line = 1, column = 0;
    u32 seq_first = u32(rows.len());
    u64 seq_begin = 0;
    bool in_seq = false;
    // The first row after a reset opens a sequence and fixes its start address and first row.
    auto emit = [&]() {
        if (!in_seq) {
            in_seq = true;
            seq_begin = address;
            seq_first = u32(rows.len());
        }
        rows.push({address, file, line, column});
    };
    auto reset = [&]() {
        address = 0;
        file = 1;
        line = 1;
        column = 0;
        in_seq = false;
    };
    while (!p.at_end()) {
        u8 op = p.u8_();
        if (!p.ok()) return false;
        if (op >= opcode_base) {
            // One opcode moves both address and line. With opcode_base 13, line_base -5 and
            // line_range 14, opcode 75 gives adj 62: the address grows by 62 / 14 = 4 instructions
            // and the line by -5 + 62 % 14 = 1. Negative steps work through unsigned wraparound.
            u8 adj = u8(op - opcode_base);
            address += u64(adj / line_range) * min_inst;
            line += u32(i32(line_base) + adj % line_range);
            emit();
            continue;
        }
        switch (op) {
        case 0: {
            u64 n = p.uleb();
            // Takes all n bytes at once, so an extended opcode not handled here is skipped whole.
            Reader x(p.take(n));
            if (!p.ok() || n == 0) return false;
            u8 sub = x.u8_();
            if (sub == dw::LNE_end_sequence) {
                // The end address is exclusive and gets no row. Rows of an empty sequence stay in
                // `rows`, but no sequence leads to them.
                if (in_seq && address > seq_begin)
                    sequences.push({seq_begin, address, seq_first, u32(rows.len()) - seq_first});
                reset();
            } else if (sub == dw::LNE_set_address) {
                // The operand is what remains after the sub-opcode byte: n = 9 means an 8-byte
                // address.
                address = x.address(u8(n - 1));
            }
            break;
        }
        case dw::LNS_copy: emit(); break;
        case dw::LNS_advance_pc: address += p.uleb() * min_inst; break;
        case dw::LNS_advance_line: line += u32(p.sleb()); break;
        case dw::LNS_set_file: file = u32(p.uleb()); break;
        case dw::LNS_set_column: column = u32(p.uleb()); break;
        // Advances the address as opcode 255 would, without a row. With the numbers above, (255 -
        // 13) / 14 = 17 instructions.
        case dw::LNS_const_add_pc: address += u64((255 - opcode_base) / line_range) * min_inst; break;
        // This operand is in bytes and is not scaled by min_inst.
        case dw::LNS_fixed_advance_pc: address += p.u16_(); break;
        case dw::LNS_negate_stmt:
        case dw::LNS_set_basic_block:
        case dw::LNS_set_prologue_end:
        case dw::LNS_set_epilogue_begin: break;
        default:
            // Skips the operands of an unknown opcode using the count from the header.
            for (u8 k = 0; k < lengths[op]; k++) p.uleb();
        }
        if (!p.ok()) return false;
    }
    static_cast<void>(address_size);

    // Sequences by start address; rows inside one are in address order as
    // the program emits them.
    auto by_begin = [](const Sequence& a, const Sequence& b) { return a.begin < b.begin; };
    core::slice::sort::unstable::sort(sequences.as_mut_ptr(), sequences.len(), by_begin);
    return true;
}

const LineRow* LineTable::find(u64 address) const {
    const Sequence* q = sequences.as_slice().ptr;
    usize lo = count_at_most(q, sequences.len(), address, [](const Sequence& s) { return s.begin; });
    // Sequences may overlap when sections were merged: look back a little.
    for (usize k = lo; k > 0 && lo - k < 16; k--) {
        const Sequence& seq = q[k - 1];
        if (address < seq.begin || address >= seq.end) continue;
        const LineRow* r = rows.as_slice().ptr + seq.first_row;
        // Picks the last row at or below the address. For rows at 0x10, 0x14 and 0x20, address
        // 0x18 gives a = 2, the row at 0x14; of several rows at one address the last wins.
        usize a = count_at_most(r, seq.row_count, address, [](const LineRow& x) { return x.address; });
        if (a > 0) return &r[a - 1];
    }
    return nullptr;
}

Option<core::Str> LineTable::path(u64 file) const {
    // File numbers from rows and call entries arrive unchecked, so the range test belongs here.
    if (file >= paths.len() || !has_path.as_slice().ptr[file]) return None;
    return paths.as_slice().ptr[file].as_str();
}

}  // namespace vesk::backtrace_kelm::debuginfo
