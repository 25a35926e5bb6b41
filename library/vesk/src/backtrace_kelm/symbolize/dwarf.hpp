// The symbolizer: the loaded objects (taken once), the four most recently
// used parsed objects, and for each the DWARF context and the symbol table
// that turn an address into symbols. Every entry point runs under
// BACKTRACE_LOCK, which is this cache's only lock.
#pragma once

#include <vesk/backtrace_kelm/debuginfo/context.hpp>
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

// The DWARF context and the object it was built over.
class Context {
public:
    debuginfo::Context dwarf;
    elf::Object object;

    static core::option::Option<Context> new_(stash::Stash& stash, elf::Object object,
                                              const core::option::Option<elf::Object>& sup);
    // The frames at a stated address, innermost first.
    bool frames_at(u64 address, ::alloc::vec::Vec<debuginfo::Frame>& out);
};

// A parsed object; everything its context points at lives in the mapping
// or in the stash's heap buffers, so a Mapping may move.
class Mapping {
public:
    Context context;
    mmap::Mmap map;
    stash::Stash stash;

    static core::option::Option<Mapping> new_(vesk::path::Path path);
    static core::option::Option<Mapping> new_debug(vesk::path::Path library, vesk::path::Path debug);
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
