/*
 * Resolves a code address to frames in two phases. Context::new_ parses the units of the main and
 * supplementary sections and builds one list of code ranges sorted by start. find_frames then
 * picks a unit from that list, reads its line table and function records on first use, finds the
 * deepest record holding the address and climbs the parent links outwards, pushing one frame per
 * step. Names come from walk_origins, which follows references from entry to entry. If the unit is
 * an unanswered skeleton, the lookup returns a request instead, and the caller must call
 * answer_split, usually with the result of split_unit, before looking again.
 */
#include <vesk/backtrace_kelm/debuginfo/constants.hpp>
#include <vesk/backtrace_kelm/debuginfo/search.hpp>
#include <vesk/backtrace_kelm/debuginfo/context.hpp>

#include <core/slice/sort/unstable.hpp>

namespace vesk::backtrace_kelm::debuginfo {

using core::option::None;
using core::option::Option;
using Kind = Value::Kind;

namespace {

// Doubles as "no record" in the `opened` stack of collect_functions, so a real record index must
// stay below it.
constexpr u32 NO_PARENT = ~u32(0);
// Bounds the two stack arrays in collect_functions. A tree nested deeper ends the collection
// there, and the records made so far are kept.
constexpr usize MAX_NESTING = 256;

// Other entries, such as lexical blocks, make no record, so a call inside one is linked to the
// nearest enclosing function.
bool is_function(u64 tag) { return tag == dw::TAG_subprogram || tag == dw::TAG_inlined_subroutine; }

// The records of the subprograms and inlined calls of a unit's tree.
void collect_functions(const Sections& s, const Unit& u, ::alloc::vec::Vec<Function>& out) {
    // The reader starts at the section's first byte rather than the unit's, so r.pos() is a
    // section offset. `die` and `die_end` are stored in that form, and walk_origins reopens
    // entries from it.
    Reader r(Bytes{u.info.ptr, usize(u.end)}, usize(u.dies));
    // The innermost enclosing function record at each open level.
    u32 enclosing[MAX_NESTING];
    // The first record of the entry that opened each level, if it made one.
    u32 opened[MAX_NESTING];
    // `level` counts the open lists of children. It is also the next free slot of both stacks.
    usize level = 0;
    u32 current = NO_PARENT;
    while (!r.at_end()) {
        u64 die = r.pos();
        u64 code = r.uleb();
        if (!r.ok()) break;
        // A zero code closes the innermost list of children. At level 0 nothing is open, so a zero
        // there, such as padding after the root's tree, ends the scan.
        if (code == 0) {
            if (level == 0) break;
            current = enclosing[--level];
            Function* f = out.as_mut_ptr();
            // An entry with three ranges has three neighbouring records, say 4, 5 and 6, which
            // share one `die`; each gets the end of the subtree. If the opening entry made no
            // record, the first test fails before `opened[level]` is used as an index.
            for (u32 j = opened[level]; j != NO_PARENT && j < out.len() && f[j].die == f[opened[level]].die; j++)
                f[j].die_end = r.pos();
            continue;
        }
        const Abbrev* a = u.abbrevs.find(code);
        // Without its abbreviation an entry has no known length, so the next one cannot be found
        // and the scan has to stop.
        if (!a) break;
        Value low, high, ranges, file, line, column;
        const AttrSpec* spec = u.abbrevs.specs.as_slice().ptr + a->first_spec;
        bool wanted = is_function(a->tag);
        for (u32 i = 0; i < a->spec_count; i++) {
            // Values are decoded even for entries that are not wanted, because reading every
            // attribute is what brings the reader to the next entry.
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
        // A function without code makes no record and leaves `inner` at the enclosing one, so
        // whatever is nested in it attaches further out.
        u32 inner = current;
        u32 first = NO_PARENT;
        if (wanted) {
            ::alloc::vec::Vec<Range> rs;
            // A subprogram gets depth 0 even when nested in another, an inlined call in it 1, and
            // a call inlined into that call 2. An inlined call with no enclosing record also gets
            // 0 and then counts as a top.
            if (u.entry_ranges(s, low, high, ranges, rs) && rs.len()) {
                u32 depth = a->tag == dw::TAG_inlined_subroutine && current != NO_PARENT
                                ? out.as_slice()[current].depth + 1
                                : 0;
                // Children link to the first record of the entry only. This is enough because its
                // records differ only in their range.
                inner = first = u32(out.len());
                // `die_end` starts as the end of the entry's own attributes. That is final for an
                // entry without children; otherwise the closing zero code moves it on.
                for (usize i = 0; i < rs.len(); i++)
                    out.push({rs.as_slice()[i].begin, rs.as_slice()[i].end, depth, current, die, r.pos(), file.u,
                              u32(line.u), u32(column.u)});
            }
        }
        if (a->children) {
            if (level == MAX_NESTING) break;
            // Both stacks are filled before `current` changes, so the matching zero code can
            // restore the outer record. Entries without children have no closing zero and must not
            // push.
            opened[level] = first;
            enclosing[level++] = current;
            current = inner;
        }
    }
}

// The records of subprograms (depth 0), sorted by their start.
void index_tops(const ::alloc::vec::Vec<Function>& functions, ::alloc::vec::Vec<u32>& tops) {
    const Function* f = functions.as_slice().ptr;
    for (usize i = 0; i < functions.len(); i++)
        if (f[i].depth == 0) tops.push(u32(i));
    // Indexes are sorted, not the records, because `deepest` and the parent links rely on
    // `functions` staying in entry order.
    auto by_begin = [f](u32 a, u32 b) { return f[a].begin < f[b].begin; };
    core::slice::sort::unstable::sort(tops.as_mut_ptr(), tops.len(), by_begin);
}

// The deepest record containing the address: the subprogram that holds it,
// then the inlined calls recorded in its subtree (which may also hold the
// subprograms of local classes).
usize deepest(const ::alloc::vec::Vec<Function>& functions, const ::alloc::vec::Vec<u32>& tops, u64 address) {
    const Function* f = functions.as_slice().ptr;
    usize n = functions.len();
    const u32* t = tops.as_slice().ptr;
    // `k` is the number of tops that start at or below the address, so t[k - 1] has the nearest
    // start.
    usize k = count_at_most(t, tops.len(), address, [f](u32 i) { return f[i].begin; });
    usize top = n;
    // Subprograms rarely overlap; look back a little for one that holds
    // the address.
    for (usize j = k; j > 0 && k - j < 16; j--)
        if (address < f[t[j - 1]].end) {
            top = t[j - 1];
            break;
        }
    if (top == n) return n;
    usize best = top;
    // Records of the subtree follow `top` directly, up to `die_end`. With a top at 0x100-0x200, a
    // call at 0x120-0x160 (depth 1) and one inside it at 0x130-0x140 (depth 2), address 0x150
    // gives the depth 1 record. Of equal depths the first is kept.
    for (usize i = top + 1; i < n && f[i].die < f[top].die_end; i++)
        if (f[i].begin <= address && address < f[i].end && f[i].depth > f[best].depth) best = i;
    return best;
}

// The index of the unit whose header is at `offset`, or `n`.
template <class T, class UnitOf>
usize unit_at(const T* v, usize n, u64 offset, UnitOf unit_of) {
    // Needs `v` ordered by offset, which holds because new_ adds units in section order. An offset
    // inside a unit, not at its header, gives `n`.
    usize k = count_at_most(v, n, offset, [&](const T& x) { return unit_of(x).offset; });
    return k > 0 && unit_of(v[k - 1]).offset == offset ? k - 1 : n;
}

// Code ranges from the address-range section, for compilation units whose
// entries name none.
void add_aranges(Context& c, Bytes aranges) {
    Reader r(aranges);
    auto unit_of = [](const UnitInfo& x) -> const Unit& { return x.unit; };
    while (!r.at_end()) {
        usize set = r.pos();
        bool dwarf64;
        u64 len = r.initial_length(&dwarf64);
        // A bad length also hides where the next set begins, so the whole walk ends here. The
        // ranges already added stay.
        if (!r.ok() || len > r.remaining()) return;
        usize end = r.pos() + usize(len);
        Bytes body{aranges.ptr, end};
        Reader h(body, r.pos());
        // Moves on to the next set before this one's header is checked, so each `continue` below
        // skips one set and no more.
        r = Reader(aranges, end);
        u16 version = h.u16_();
        u64 info = h.offset(dwarf64);
        u8 size = h.u8_(), segment = h.u8_();
        if (!h.ok() || version != 2 || segment != 0 || (size != 4 && size != 8)) continue;
        usize index = unit_at(c.units.as_slice().ptr, c.units.len(), info, unit_of);
        if (index == c.units.len()) continue;
        const Unit& u = c.units.as_slice()[index].unit;
        // A unit that named its own ranges already has them in the list, and adding the set would
        // enter them twice.
        if (u.ranges.len() || (u.root_tag != dw::TAG_compile_unit && u.root_tag != dw::TAG_skeleton_unit)) continue;
        // The pairs start at a multiple of their own size from the set.
        usize tuple = 2 * usize(size);
        // A 32-bit DWARF header takes 12 bytes. With 8-byte addresses a pair is 16 bytes, so 12
        // rounds up to 16 and the first pair is at set + 16.
        h = Reader(body, set + (h.pos() - set + tuple - 1) / tuple * tuple);
        while (h.remaining() >= tuple) {
            u64 b = h.address(size), n = h.address(size);
            if (b == 0 && n == 0) break;
            // Drops empty ranges and those whose end would wrap around.
            if (n && b + n > b) c.unit_ranges.push({{b, b + n}, u32(index)});
        }
    }
}

}  // namespace

// A unit that does not parse ends its loop, but the units before it are kept. Damaged input
// therefore gives a smaller context rather than None.
Option<Context> Context::new_(const Sections& s, const Sections* sup) {
    Context c{s, {}, {}, sup ? *sup : Sections{}, {}};
    Bytes sup_str = sup ? sup->debug_str : Bytes{nullptr, 0};
    for (u64 at = 0; at < s.debug_info.len;) {
        Option<Unit> u = Unit::parse(s, s.debug_info, at, false, sup_str);
        if (u.is_none()) break;
        // Has to be read before take_value moves the unit out below.
        at = u->end;
        // Partial and type units stay for the references into them.
        u32 index = u32(c.units.len());
        // `index` is right because every unit is pushed below, whatever its kind, so positions in
        // `units` follow the section.
        if (u->root_tag == dw::TAG_compile_unit || u->root_tag == dw::TAG_skeleton_unit)
            for (usize i = 0; i < u->ranges.len(); i++) c.unit_ranges.push({u->ranges.as_slice()[i], index});
        c.units.push(UnitInfo{u.take_value()});
    }
    // Runs after all units are in, since it finds them by header offset, and before the sort,
    // since it appends ranges in any order.
    add_aranges(c, s.debug_aranges);
    // Supplementary units add no code ranges; they are reached only through references from main
    // units.
    if (sup)
        for (u64 at = 0; at < sup->debug_info.len;) {
            Option<Unit> u = Unit::parse(*sup, sup->debug_info, at, false);
            if (u.is_none()) break;
            at = u->end;
            c.sup_units.push(u.take_value());
        }
    auto by_begin = [](const UnitRange& x, const UnitRange& y) { return x.range.begin < y.range.begin; };
    // find_frames searches this list by start and depends on the order.
    core::slice::sort::unstable::sort(c.unit_ranges.as_mut_ptr(), c.unit_ranges.len(), by_begin);
    return c;
}

void Context::read_functions(UnitInfo& ui) {
    // The flag records the attempt, not success, so a unit that yields no records is not scanned
    // again.
    ui.functions_read = true;
    collect_functions(sections, ui.unit, ui.functions);
    index_tops(ui.functions, ui.tops);
}

// Finds the unit whose span holds an entry, or null. The result points into the vector and lasts
// only while that vector does not grow. The split set never gets here, as walk_origins does not
// follow references out of a split unit.
const Unit* Context::owner(Set set, u64 die) const {
    if (set == Set::Main) {
        auto unit_of = [](const UnitInfo& x) -> const Unit& { return x.unit; };
        usize k = count_at_most(units.as_slice().ptr, units.len(), die,
                                [&](const UnitInfo& x) { return unit_of(x).offset; });
        return k > 0 && die < units.as_slice()[k - 1].unit.end ? &units.as_slice()[k - 1].unit : nullptr;
    }
    usize k = count_at_most(sup_units.as_slice().ptr, sup_units.len(), die, [](const Unit& x) { return x.offset; });
    return k > 0 && die < sup_units.as_slice()[k - 1].end ? &sup_units.as_slice()[k - 1] : nullptr;
}

template <class Visit>
void Context::walk_origins(Set set, const Unit& start, u64 die, const SplitUnit* split, bool within_unit,
                           Visit visit) const {
    const Unit* u = &start;
    // The limit also ends chains of references that form a cycle.
    for (u32 hops = 0; hops < 8; hops++) {
        const Sections& s = set == Set::Main ? sections : set == Set::Sup ? sup_sections : split->sections;
        Reader r(Bytes{u->info.ptr, usize(u->end)}, usize(die));
        const Abbrev* a = u->abbrevs.find(r.uleb());
        if (!r.ok() || !a) return;
        Value next;
        const AttrSpec* spec = u->abbrevs.specs.as_slice().ptr + a->first_spec;
        for (u32 i = 0; i < a->spec_count; i++) {
            Value v = u->read_value(r, spec[i]);
            // The reference is held back until the entry's other attributes have been visited. An
            // entry's own values therefore come before those of its origin, whatever their order
            // in the abbreviation.
            if (spec[i].name == dw::AT_abstract_origin || spec[i].name == dw::AT_specification)
                next = v;
            else if (visit(s, *u, spec[i].name, v))
                return;
        }
        if (!r.ok()) return;
        if (next.kind == Kind::UnitRef) {
            // Such a reference counts from the unit's header: 0x2a in a unit at 0x400 means the
            // entry at 0x42a.
            die = u->offset + next.u;
        } else if (within_unit) {
            return;
        } else if (next.kind == Kind::InfoRef && set != Set::Split) {
            // Another unit of the same file.
            die = next.u;
            u = owner(set, die);
        } else if (next.kind == Kind::AltRef && set == Set::Main) {
            // An entry that was moved into the supplementary file.
            die = next.u;
            set = Set::Sup;
            u = owner(set, die);
        } else {
            return;
        }
        if (!u) return;
    }
}

Option<Bytes> Context::name_of(Set set, const Unit& start, u64 die, const SplitUnit* split) const {
    Option<Bytes> linkage, plain;
    // A linkage name ends the walk at once. A plain name does not, because an entry further along
    // may still have a linkage name; the first plain name met is the fallback.
    walk_origins(set, start, die, split, false, [&](const Sections& s, const Unit& u, u64 name, const Value& v) {
        if (name == dw::AT_linkage_name || name == dw::AT_MIPS_linkage_name) {
            linkage = u.string(s, v);
            return linkage.is_some();
        }
        if (name == dw::AT_name && plain.is_none()) plain = u.string(s, v);
        return false;
    });
    return linkage.is_some() ? linkage : plain;
}

Option<u64> Context::decl_file_of(Set set, const Unit& start, u64 die, const SplitUnit* split) const {
    Option<u64> file;
    walk_origins(set, start, die, split, true, [&](const Sections&, const Unit&, u64 name, const Value& v) {
        if (name == dw::AT_decl_file && v.kind == Kind::Unsigned) file = v.u;
        return file.is_some();
    });
    return file;
}

void Context::answer_split(u32 parent, Option<::alloc::rc::Rc<SplitUnit>> split) {
    if (parent >= units.len()) return;
    UnitInfo& ui = units.as_mut_ptr()[parent];
    // None counts as an answer too. find_frames then stops asking and uses the skeleton's own
    // records.
    ui.split_answered = true;
    ui.split = static_cast<Option<::alloc::rc::Rc<SplitUnit>>&&>(split);
}

Option<SplitUnit> Context::split_unit(u32 parent, const Sections& dwo) const {
    if (parent >= units.len()) return None;
    const Unit& skeleton = units.as_slice()[parent].unit;
    // Addresses (and, before version 5, range lists) stay in the skeleton's
    // file.
    Sections s = dwo;
    s.debug_addr = sections.debug_addr;
    if (skeleton.version < 5) s.debug_ranges = sections.debug_ranges;
    Option<Unit> found = None;
    for (u64 at = 0; at < s.debug_info.len;) {
        Option<Unit> u = Unit::parse(s, s.debug_info, at, true);
        if (u.is_none()) break;
        at = u->end;
        // A candidate that carries no id is accepted as it is; one with an id must match the
        // skeleton's.
        if (u->root_tag == dw::TAG_compile_unit && (!u->has_dwo_id || u->dwo_id == skeleton.dwo_id)) {
            found = u.take_value();
            break;
        }
    }
    if (found.is_none()) return None;
    Unit u = found.take_value();
    // The skeleton holds these bases, and they must be in place before collect_functions resolves
    // the ranges of entries. From version 5 on the range lists are in the split file, so its own
    // base is kept.
    u.addr_base = skeleton.addr_base;
    u.base_address = skeleton.base_address;
    if (skeleton.version < 5) u.ranges_base = skeleton.ranges_base;
    ::alloc::vec::Vec<Function> functions;
    ::alloc::vec::Vec<u32> tops;
    collect_functions(s, u, functions);
    index_tops(functions, tops);
    // The line section of a split unit holds only the file table of its
    // calls.
    LineTable lines;
    bool lines_ok = false;
    if (s.debug_line.len) {
        u.has_line = true;
        u.line_offset = 0;
        // If this fails, find_frames takes the files of calls from the skeleton's table.
        lines_ok = lines.parse(s, u);
    }
    return SplitUnit{s, static_cast<Unit&&>(u), static_cast<::alloc::vec::Vec<Function>&&>(functions),
                     static_cast<::alloc::vec::Vec<u32>&&>(tops), lines_ok, static_cast<LineTable&&>(lines)};
}

bool Context::find_frames(u64 address, ::alloc::vec::Vec<Frame>& out) {
    SplitRequest request;
    for (;;) {
        // Goes round at most twice: the answer marks the unit, and the second lookup picks the
        // same one.
        Lookup l = find_frames(address, out, &request);
        if (l != Lookup::NeedSplit) return l == Lookup::Found;
        answer_split(request.parent, None);
    }
}

Lookup Context::find_frames(u64 address, ::alloc::vec::Vec<Frame>& out, SplitRequest* request) {
    // The unit: the last range starting at or below the address that
    // contains it.
    const UnitRange* r = unit_ranges.as_slice().ptr;
    usize lo = count_at_most(r, unit_ranges.len(), address, [](const UnitRange& x) { return x.range.begin; });
    // Copies of one inline function kept by several units can claim the
    // same code: the first unit in section order wins.
    u32 best_unit = ~u32(0);
    // Checks up to 64 ranges below `lo` without stopping at the first hit. If units 7 and 3 both
    // hold the address, 3 is chosen.
    for (usize k = lo; k > 0 && lo - k < 64; k--)
        if (address < r[k - 1].range.end && r[k - 1].unit < best_unit) best_unit = r[k - 1].unit;
    if (best_unit == ~u32(0)) return Lookup::NotFound;
    UnitInfo* ui = &units.as_mut_ptr()[best_unit];
    // Returns before anything is pushed to `out`, so the caller can simply repeat the lookup after
    // answering.
    if (ui->unit.is_skeleton() && !ui->split_answered) {
        request->dwo_id = ui->unit.dwo_id;
        request->comp_dir = ui->unit.comp_dir.len ? Option<Bytes>(ui->unit.comp_dir) : None;
        request->path = ui->unit.dwo_name.len ? Option<Bytes>(ui->unit.dwo_name) : None;
        request->parent = best_unit;
        return Lookup::NeedSplit;
    }

    if (!ui->lines_read) {
        // Set before parsing, so a table that fails is not parsed again at each lookup.
        ui->lines_read = true;
        ui->lines_ok = ui->unit.has_line && ui->lines.parse(sections, ui->unit);
    }
    // Functions come from the split unit when there is one; the calls'
    // files from its file table when it has one.
    const SplitUnit* split = ui->split.is_some() ? ui->split->get() : nullptr;
    if (!split && !ui->functions_read) read_functions(*ui);
    const ::alloc::vec::Vec<Function>& functions = split ? split->functions : ui->functions;
    const ::alloc::vec::Vec<u32>& tops = split ? split->tops : ui->tops;
    const LineTable* call_files = split && split->lines_ok ? &split->lines : ui->lines_ok ? &ui->lines : nullptr;
    Set set = split ? Set::Split : Set::Main;
    const Unit& function_unit = split ? split->unit : ui->unit;

    const Function* f = functions.as_slice().ptr;
    usize best = deepest(functions, tops, address);
    const LineRow* row = ui->lines_ok ? ui->lines.find(address) : nullptr;

    Frame frame{false, {nullptr, 0}, false, core::Str(), 0, 0};
    if (row) {
        auto p = ui->lines.path(row->file);
        frame.has_file = p.is_some();
        if (p.is_some()) frame.file = *p;
        frame.line = row->line;
        frame.column = row->column;
    }
    if (best == functions.len()) {
        // A line row without a function still gives one frame, with no name.
        if (!row) return Lookup::NotFound;
        out.push(frame);
        return Lookup::Found;
    }
    // Code without a line row (the first bytes of a split-off cold part,
    // say) is still placed in the file that declares its function, at
    // line 0.
    if (!row && call_files)
        if (Option<u64> file = decl_file_of(set, function_unit, f[best].die, split); file.is_some())
            if (Option<core::Str> p = call_files->path(*file); p.is_some()) {
                frame.has_file = true;
                frame.file = *p;
            }
    for (u32 i = u32(best); i != NO_PARENT; i = f[i].parent) {
        auto name = name_of(set, function_unit, f[i].die, split);
        frame.has_name = name.is_some();
        if (name.is_some()) frame.name = *name;
        out.push(frame);
        // The caller's location is where this inlined call was made.
        if (f[i].depth == 0) break;
        frame = Frame{false, {nullptr, 0}, false, core::Str(), f[i].call_line, f[i].call_column};
        Option<core::Str> p = None;
        if (call_files) p = call_files->path(f[i].call_file);
        frame.has_file = p.is_some();
        if (p.is_some()) frame.file = *p;
    }
    return Lookup::Found;
}

}  // namespace vesk::backtrace_kelm::debuginfo
