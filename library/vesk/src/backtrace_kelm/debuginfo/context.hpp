// The address-to-line lookup: for an address, the frames innermost first
// (inlined calls before the function that contains them), each with its
// function name and source location. Units are read once when the context
// is built; a unit's functions and line table are read at its first lookup.
#pragma once

#include <alloc/rc.hpp>
#include <alloc/vec.hpp>
#include <core/option.hpp>
#include <vesk/backtrace_kelm/debuginfo/line.hpp>
#include <vesk/backtrace_kelm/debuginfo/unit.hpp>

namespace vesk::backtrace_kelm::debuginfo {

// A subprogram or an inlined call with the ranges of its code.
struct Function {
    u64 begin, end;  // one range of the entry (an entry with several has one record each)
    u32 depth;       // 0 for a subprogram, nesting depth for inlined calls
    u32 parent;      // index of the enclosing record, or u32 max
    u64 die;         // offset of the entry in the unit's section
    u64 die_end;     // where the entry's subtree ends
    u64 call_file;
    u32 call_line, call_column;
};

// A code range and the unit (index into `units`) that claims it.
struct UnitRange {
    Range range;
    u32 unit;
};

struct Frame {
    bool has_name;
    Bytes name;
    bool has_file;
    core::Str file;
    u32 line;    // 0: unknown
    u32 column;  // 0: unknown
};

// The split unit of a skeleton, read from a .dwo file or a package: its
// sections, the unit, its function records and the file table of its line
// section (the rows stay in the skeleton's line program).
struct SplitUnit {
    Sections sections;
    Unit unit;
    ::alloc::vec::Vec<Function> functions;
    ::alloc::vec::Vec<u32> tops;
    bool lines_ok;
    LineTable lines;
};

class UnitInfo {
public:
    Unit unit;
    bool functions_read = false;
    bool lines_read = false;
    bool lines_ok = false;
    // For a skeleton: whether its split unit was asked for, and the answer.
    bool split_answered = false;
    core::option::Option<::alloc::rc::Rc<SplitUnit>> split;
    ::alloc::vec::Vec<Function> functions;  // in entry order: a subprogram, then its inlined calls
    ::alloc::vec::Vec<u32> tops;             // the subprograms' records, sorted by begin
    LineTable lines;
};

// What the lookup needs to go on: the split unit of a skeleton.
struct SplitRequest {
    u64 dwo_id;
    core::option::Option<Bytes> comp_dir;
    core::option::Option<Bytes> path;
    u32 parent;  // the skeleton's index in Context::units
};

}  // namespace vesk::backtrace_kelm::debuginfo

// The records own heap blocks only through their vectors, which move bitwise.
template <>
struct alloc::raw_vec::TriviallyRelocatable<vesk::backtrace_kelm::debuginfo::UnitInfo> : std::true_type {};
template <>
struct alloc::raw_vec::TriviallyRelocatable<vesk::backtrace_kelm::debuginfo::Unit> : std::true_type {};

namespace vesk::backtrace_kelm::debuginfo {

enum class Lookup : u8 {
    NotFound,   // no unit covers the address
    Found,      // the frames were appended
    NeedSplit,  // answer the request with `answer_split`, then look again
};

class Context {
public:
    Sections sections;
    ::alloc::vec::Vec<UnitInfo> units;  // every unit, in section order
    ::alloc::vec::Vec<UnitRange> unit_ranges;  // of compilation units, sorted by begin
    // The supplementary file's sections and units (empty without one).
    Sections sup_sections;
    ::alloc::vec::Vec<Unit> sup_units;

    // Reads every unit header of the info sections; `sup` is the
    // supplementary file's set, or null.
    static core::option::Option<Context> new_(const Sections& s, const Sections* sup = nullptr);

    // Appends the frames at `address`, innermost first, or asks for the
    // split unit that holds them.
    Lookup find_frames(u64 address, ::alloc::vec::Vec<Frame>& out, SplitRequest* request);
    // The same, answering every split request with none.
    bool find_frames(u64 address, ::alloc::vec::Vec<Frame>& out);
    // The answer to a request; none when the split unit was not found.
    void answer_split(u32 parent, core::option::Option<::alloc::rc::Rc<SplitUnit>> split);
    // Turns the sections of a .dwo file or a package entry into the split
    // unit of a skeleton.
    core::option::Option<SplitUnit> split_unit(u32 parent, const Sections& dwo) const;

private:
    enum class Set : u8 { Main, Sup, Split };
    void read_functions(UnitInfo& u);
    // Hands visit(sections, unit, attribute name, value) every attribute
    // of an entry and then of the entries its abstract origin or
    // specification names, at most 8 of them, until visit returns true.
    // With within_unit, the walk stops where a reference leaves the unit.
    template <class Visit>
    void walk_origins(Set set, const Unit& u, u64 die, const SplitUnit* split, bool within_unit, Visit visit) const;
    core::option::Option<Bytes> name_of(Set set, const Unit& u, u64 die, const SplitUnit* split) const;
    const Unit* owner(Set set, u64 die) const;
    // The file that declares an entry, as an index of its unit's file table;
    // origins and specifications are followed inside the unit only, where
    // that table applies.
    core::option::Option<u64> decl_file_of(Set set, const Unit& u, u64 die, const SplitUnit* split) const;
};

}  // namespace vesk::backtrace_kelm::debuginfo
