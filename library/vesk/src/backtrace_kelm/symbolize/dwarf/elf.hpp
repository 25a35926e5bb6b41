// A view of an ELF-64 little-endian file: its sections by name (inflating
// compressed ones into a stash), a sorted symbol table for name lookups,
// and its GNU build id. Every read is bounds-checked against the file's
// bytes; every inconsistency gives an absent result.
#pragma once

#include <alloc/vec.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf/stash.hpp>
#include <vesk/path.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf::elf {

using Bytes = core::Slice<u8>;

// A symbol kept for name lookups.
struct ParsedSym {
    u64 address;  // st_value
    u64 size;     // st_size
    u32 name;     // st_name: offset into the symbol-name table
};

// A string table inside the file: lookups read from start + offset up to the
// first NUL before end.
struct StrTab {
    bool present;
    u64 start;
    u64 end;
};

// A section header as read from the file.
struct SectionHeader {
    u32 sh_name;
    u32 sh_type;
    u64 sh_flags;
    u64 sh_addr;
    u64 sh_offset;
    u64 sh_size;
    u32 sh_link;
    u32 sh_info;
    u64 sh_addralign;
    u64 sh_entsize;
};

// Section types and flags (named without the C headers' prefixes, which
// are macros there).
namespace sht {
inline constexpr u32 SYMTAB = 2;
inline constexpr u32 STRTAB = 3;
inline constexpr u32 NOTE = 7;
inline constexpr u32 NOBITS = 8;
inline constexpr u32 DYNSYM = 11;
inline constexpr u32 SYMTAB_SHNDX = 18;
}  // namespace sht
namespace shf {
inline constexpr u64 COMPRESSED = 0x800;
}  // namespace shf

// The view; it borrows the file's bytes, which must outlive it.
class Object {
public:
    ::alloc::vec::Vec<ParsedSym> syms;  // sorted by address
    Bytes data;
    const u8* sections;  // the first 64-byte section header
    u64 section_count;
    StrTab section_names;
    StrTab symbol_names;

    static core::option::Option<Object> parse(Bytes data);

    // The first section, in table order, whose name is `name`.
    core::option::Option<SectionHeader> find_section(core::Str name) const;
    // The section's contents, inflated into the stash when compressed
    // (also the ".zdebug_" form of a ".debug_" name).
    core::option::Option<Bytes> section(stash::Stash& stash, core::Str name) const;
    // The name of the symbol whose range [address, address + size]
    // contains `address`.
    core::option::Option<Bytes> search_symtab(u64 address) const;
    // The descriptor of the first GNU build-id note.
    core::option::Option<Bytes> build_id() const;

    // Header `i` (below section_count).
    SectionHeader header(u64 i) const;
    // The contents of a section: empty for SHT_NOBITS or size 0; absent
    // when they lie outside the file.
    core::option::Option<Bytes> contents(const SectionHeader& h) const;
    core::option::Option<Bytes> lookup(const StrTab& t, u64 offset) const;
};

// True when `input` is exactly one zlib stream that fills `output` exactly.
bool decompress_zlib(Bytes input, core::SliceMut<u8> output);

// 0 not yet probed, 1 "/usr/lib/debug" is a directory, 2 it is not.
extern u8 DEBUG_DIR_PROBE;
bool debug_path_exists();
// "/usr/lib/debug/.build-id/xx/yyyy….debug" for a build id of two bytes or
// more, when the debug directory exists (the file itself is not checked).
core::option::Option<vesk::path::PathBuf> locate_build_id(Bytes id);
// The first existing regular file the object's ".gnu_debuglink" names,
// looked for beside the object's canonical path, in ".debug/" there, and
// under the debug directory.
core::option::Option<vesk::path::PathBuf> find_debuglink_file(const Object& o, vesk::path::Path path);

// The candidate supplementary file and the build id it must have.
struct Supplementary {
    vesk::path::PathBuf path;
    Bytes build_id;
};
core::option::Option<Supplementary> find_supplementary_file(const Object& o, vesk::path::Path debug_path);

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::elf
