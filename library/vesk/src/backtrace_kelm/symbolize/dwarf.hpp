// The symbolizer: the loaded objects (taken once), the four most recently
// used parsed objects, and for each the DWARF context and the symbol table
// that turn an address into symbols. Every entry point runs under
// BACKTRACE_LOCK, which is this cache's only lock.
#pragma once

#include <vesk/backtrace_kelm/debuginfo/context.hpp>
#include <vesk/backtrace_kelm/debuginfo/package.hpp>
#include <vesk/backtrace_kelm/symbolize.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf/elf.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf/libs_dl_iterate_phdr.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf/mmap.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf/stash.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf {

// Receives each symbol found for an address.
struct SymbolCallback {
    void (*call)(void* data, const Symbol& symbol);
    void* data;
};

// The DWARF context, the object it was built over and the package reader
// of the object's .dwp file.
class Context {
public:
    debuginfo::Context dwarf;
    elf::Object object;
    core::option::Option<debuginfo::Package> package;

    // Fails when the DWARF sections, or the package's unit index, cannot be
    // read.
    static core::option::Option<Context> new_(stash::Stash& stash, elf::Object object,
                                              const core::option::Option<elf::Object>& sup,
                                              const core::option::Option<elf::Object>& package);
    // The frames at a stated address, innermost first; split units are
    // loaded into the stash as the lookup asks for them.
    bool frames_at(stash::Stash& stash, u64 address, ::alloc::vec::Vec<debuginfo::Frame>& out);
};

// The split unit a skeleton asks for: from the package when there is one,
// else from the .dwo file the skeleton names (under its directory).
core::option::Option<::alloc::rc::Rc<debuginfo::SplitUnit>> load_split_unit(
    const debuginfo::Context& dwarf, const core::option::Option<debuginfo::Package>& package, stash::Stash& stash,
    const debuginfo::SplitRequest& request);

// A parsed object; everything its context points at lives in the mapping
// or in the stash's heap buffers, so a Mapping may move.
class Mapping {
public:
    Context context;
    mmap::Mmap map;
    stash::Stash stash;

    static core::option::Option<Mapping> new_(vesk::path::Path path);
    static core::option::Option<Mapping> new_debug(vesk::path::Path library, vesk::path::Path debug);
    // The object of the DWARF package beside a file ("x.so" gives
    // "x.so.dwp", "prog" gives "prog.dwp"); its mapping goes into the stash.
    static core::option::Option<elf::Object> load_dwarf_package(vesk::path::Path path, stash::Stash& stash);
};

inline constexpr usize RECENT_MAPPINGS_CAPACITY = 4;

class Cache {
public:
    ::alloc::vec::Vec<Library> libraries;
    // Slots 0..count-1 are live, newest first.
    struct Entry {
        usize library;
        Mapping mapping;
    };
    alignas(Entry) u8 slots[RECENT_MAPPINGS_CAPACITY * sizeof(Entry)];
    usize count = 0;

    Entry* entries() { return reinterpret_cast<Entry*>(slots); }
    // The index of the library containing the address and its stated
    // address.
    core::option::Option<usize> library_for_address(usize address, usize* stated);
    // The mapping of a library, made the most recent; null when the
    // library cannot be parsed.
    Mapping* mapping_for_lib(usize library);

    // Resolves a lookup address (the caller already subtracted one).
    static void with_global(usize address, SymbolCallback cb);
};

// The cache; built at the first lookup and never freed.
Cache* symbolizer_cache();


// Looks the address (a return address) up: address - 1, 0 staying 0.
void resolve(usize address, SymbolCallback cb);

}  // namespace vesk::backtrace_kelm::symbolize::dwarf
