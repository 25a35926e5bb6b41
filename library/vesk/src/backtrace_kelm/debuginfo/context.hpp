// The address-to-line lookup: for an address, the frames innermost first
// (inlined calls before the function that contains them), each with its
// function name and source location. Units are read once when the context
// is built; a unit's functions and line table are read at its first lookup.
#pragma once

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

class UnitInfo {
public:
    Unit unit;
    bool functions_read = false;
    bool lines_read = false;
    bool lines_ok = false;
    ::alloc::vec::Vec<Function> functions;  // sorted by begin
    LineTable lines;
};

}  // namespace vesk::backtrace_kelm::debuginfo

// The records own heap blocks only through their vectors, which move bitwise.
template <>
struct alloc::raw_vec::TriviallyRelocatable<vesk::backtrace_kelm::debuginfo::UnitInfo> : std::true_type {};

namespace vesk::backtrace_kelm::debuginfo {

class Context {
public:
    Sections sections;
    ::alloc::vec::Vec<UnitInfo> units;  // in section order
    ::alloc::vec::Vec<UnitRange> unit_ranges;  // sorted by begin

    // Reads every unit header of the sections' info section.
    static core::option::Option<Context> new_(const Sections& s);

    // Appends the frames at `address`, innermost first; false when no unit
    // covers the address.
    bool find_frames(u64 address, ::alloc::vec::Vec<Frame>& out);

private:
    void read_functions(UnitInfo& u);
    core::option::Option<Bytes> name_of(const Unit& u, u64 die, u32 hops);
};

}  // namespace vesk::backtrace_kelm::debuginfo
