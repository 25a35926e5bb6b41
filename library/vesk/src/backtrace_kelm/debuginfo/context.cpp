#include <vesk/backtrace_kelm/debuginfo/constants.hpp>
#include <vesk/backtrace_kelm/debuginfo/search.hpp>
#include <vesk/backtrace_kelm/debuginfo/context.hpp>

#include <core/slice/sort/unstable.hpp>

namespace vesk::backtrace_kelm::debuginfo {

using core::option::None;
using core::option::Option;
using Kind = Value::Kind;

namespace {

constexpr u32 NO_PARENT = ~u32(0);
constexpr usize MAX_NESTING = 256;

bool is_function(u64 tag) { return tag == dw::TAG_subprogram || tag == dw::TAG_inlined_subroutine; }

}  // namespace

Option<Context> Context::new_(const Sections& s) {
    Context c{s, {}, {}};
    for (u64 at = 0; at < s.debug_info.len;) {
        Option<Unit> u = Unit::parse(s, s.debug_info, at, false);
        if (u.is_none()) break;
        at = u->end;
        if (u->root_tag != dw::TAG_compile_unit && u->root_tag != dw::TAG_skeleton_unit) continue;
        u32 index = u32(c.units.len());
        for (usize i = 0; i < u->ranges.len(); i++) c.unit_ranges.push({u->ranges.as_slice()[i], index});
        c.units.push(UnitInfo{u.take_value()});
    }
    auto by_begin = [](const UnitRange& x, const UnitRange& y) { return x.range.begin < y.range.begin; };
    core::slice::sort::unstable::sort(c.unit_ranges.as_mut_ptr(), c.unit_ranges.len(), by_begin);
    return c;
}

void Context::read_functions(UnitInfo& ui) {
    ui.functions_read = true;
    const Unit& u = ui.unit;
    Reader r(Bytes{u.info.ptr, usize(u.end)}, usize(u.dies));
    // The innermost enclosing function record at each open level.
    u32 enclosing[MAX_NESTING];
    usize level = 0;
    u32 current = NO_PARENT;
    while (!r.at_end()) {
        u64 die = r.pos();
        u64 code = r.uleb();
        if (!r.ok()) break;
        if (code == 0) {
            if (level == 0) break;
            current = enclosing[--level];
            continue;
        }
        const Abbrev* a = u.abbrevs.find(code);
        if (!a) break;
        Value low, high, ranges, file, line, column;
        const AttrSpec* spec = u.abbrevs.specs.as_slice().ptr + a->first_spec;
        bool wanted = is_function(a->tag);
        for (u32 i = 0; i < a->spec_count; i++) {
            Value v = u.read_value(r, spec[i]);
            if (!wanted) continue;
            switch (spec[i].name) {
            case dw::AT_low_pc: low = v; break;
            case dw::AT_high_pc: high = v; break;
            case dw::AT_ranges: ranges = v; break;
            case dw::AT_call_file: file = v; break;
            case dw::AT_call_line: line = v; break;
            case dw::AT_call_column: column = v; break;
            }
        }
        if (!r.ok()) break;
        u32 inner = current;
        if (wanted) {
            ::alloc::vec::Vec<Range> rs;
            if (u.entry_ranges(sections, low, high, ranges, rs) && rs.len()) {
                u32 depth = a->tag == dw::TAG_inlined_subroutine && current != NO_PARENT
                                ? ui.functions.as_slice()[current].depth + 1
                                : 0;
                inner = u32(ui.functions.len());
                for (usize i = 0; i < rs.len(); i++)
                    ui.functions.push({rs.as_slice()[i].begin, rs.as_slice()[i].end, depth, current, die, file.u,
                                       u32(line.u), u32(column.u)});
            }
        }
        if (a->children) {
            if (level == MAX_NESTING) break;
            enclosing[level++] = current;
            current = inner;
        }
    }
}

Option<Bytes> Context::name_of(const Unit& start, u64 die, u32 hops) {
    const Unit* u = &start;
    Option<Bytes> plain;
    for (; hops < 8; hops++) {
        Reader r(Bytes{u->info.ptr, usize(u->end)}, usize(die));
        const Abbrev* a = u->abbrevs.find(r.uleb());
        if (!r.ok() || !a) break;
        Value next;
        const AttrSpec* spec = u->abbrevs.specs.as_slice().ptr + a->first_spec;
        for (u32 i = 0; i < a->spec_count; i++) {
            Value v = u->read_value(r, spec[i]);
            switch (spec[i].name) {
            case dw::AT_linkage_name:
            case dw::AT_MIPS_linkage_name:
                if (auto s = u->string(sections, v); s.is_some()) return s;
                break;
            case dw::AT_name:
                if (plain.is_none())
                    if (auto s = u->string(sections, v); s.is_some()) plain = s;
                break;
            case dw::AT_abstract_origin:
            case dw::AT_specification: next = v; break;
            }
        }
        if (!r.ok()) break;
        if (next.kind == Kind::UnitRef) {
            die = u->offset + next.u;
        } else if (next.kind == Kind::InfoRef) {
            // Another unit of the same section.
            die = next.u;
            const Unit* owner = nullptr;
            for (usize i = 0; i < units.len(); i++) {
                const Unit& c = units.as_slice()[i].unit;
                if (c.info.ptr == u->info.ptr && c.offset <= die && die < c.end) owner = &c;
            }
            if (!owner) break;
            u = owner;
        } else {
            break;
        }
    }
    return plain;
}

bool Context::find_frames(u64 address, ::alloc::vec::Vec<Frame>& out) {
    // The unit: the last range starting at or below the address that
    // contains it.
    const UnitRange* r = unit_ranges.as_slice().ptr;
    usize lo = count_at_most(r, unit_ranges.len(), address, [](const UnitRange& x) { return x.range.begin; });
    // Copies of one inline function kept by several units can claim the
    // same code: the first unit in section order wins.
    u32 best_unit = ~u32(0);
    for (usize k = lo; k > 0 && lo - k < 64; k--)
        if (address < r[k - 1].range.end && r[k - 1].unit < best_unit) best_unit = r[k - 1].unit;
    if (best_unit == ~u32(0)) return false;
    UnitInfo* ui = &units.as_mut_ptr()[best_unit];

    if (!ui->functions_read) read_functions(*ui);
    if (!ui->lines_read) {
        ui->lines_read = true;
        ui->lines_ok = ui->unit.has_line && ui->lines.parse(sections, ui->unit);
    }
    // The deepest function record containing the address.
    const Function* f = ui->functions.as_slice().ptr;
    usize best = ui->functions.len();
    for (usize i = 0; i < ui->functions.len(); i++)
        if (f[i].begin <= address && address < f[i].end && (best == ui->functions.len() || f[i].depth > f[best].depth))
            best = i;
    const LineRow* row = ui->lines_ok ? ui->lines.find(address) : nullptr;

    Frame frame{false, {nullptr, 0}, false, core::Str(), 0, 0};
    if (row) {
        auto p = ui->lines.path(row->file);
        frame.has_file = p.is_some();
        if (p.is_some()) frame.file = *p;
        frame.line = row->line;
        frame.column = row->column;
    }
    if (best == ui->functions.len()) {
        if (!row) return false;
        out.push(frame);
        return true;
    }
    for (u32 i = u32(best); i != NO_PARENT; i = f[i].parent) {
        auto name = name_of(ui->unit, f[i].die, 0);
        frame.has_name = name.is_some();
        if (name.is_some()) frame.name = *name;
        out.push(frame);
        // The caller's location is where this inlined call was made.
        if (f[i].depth == 0) break;
        frame = Frame{false, {nullptr, 0}, false, core::Str(), f[i].call_line, f[i].call_column};
        Option<core::Str> p = None;
        if (ui->lines_ok) p = ui->lines.path(f[i].call_file);
        frame.has_file = p.is_some();
        if (p.is_some()) frame.file = *p;
    }
    return true;
}

}  // namespace vesk::backtrace_kelm::debuginfo
