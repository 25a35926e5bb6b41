// Line-number programs of DWARF versions 2 to 5, run into sorted rows and
// the composed path of every file they name.
#pragma once

#include <alloc/string.hpp>
#include <alloc/vec.hpp>
#include <vesk/backtrace_kelm/debuginfo/unit.hpp>

namespace vesk::backtrace_kelm::debuginfo {

struct LineRow {
    u64 address;
    u32 file;
    u32 line;
    u32 column;
};

// One contiguous run of rows: addresses [begin, end).
struct Sequence {
    u64 begin, end;
    u32 first_row, row_count;
};

class LineTable {
public:
    ::alloc::vec::Vec<LineRow> rows;
    ::alloc::vec::Vec<Sequence> sequences;         // sorted by begin
    ::alloc::vec::Vec<::alloc::string::String> paths;  // by file index
    ::alloc::vec::Vec<u8> has_path;                // 1 where paths[i] is known

    // Runs the program at the unit's line offset.
    bool parse(const Sections& s, const Unit& unit);
    // The row covering the address.
    const LineRow* find(u64 address) const;
    // The composed path of a file index.
    core::option::Option<core::Str> path(u64 file) const;
};

}  // namespace vesk::backtrace_kelm::debuginfo

