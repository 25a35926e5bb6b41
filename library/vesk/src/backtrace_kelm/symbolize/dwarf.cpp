/*
 * Turns a code address into symbols. A lookup finds the loaded library whose segment covers the
 * address, takes that library's parsed mapping from a small most-recently-used cache or builds it,
 * and asks its DWARF context for frames, falling back to the symbol table when there are none.
 * Building a mapping tries separate debug files before the object itself. All lookups share one
 * global cache whose entries shift on use, so the lock must be held and a mapping pointer must not
 * be kept across lookups.
 */
#include <vesk/backtrace_kelm/symbolize/dwarf.hpp>

#include <new>

namespace vesk::backtrace_kelm::symbolize::dwarf {

using core::option::None;
using core::option::Option;
using vesk::path::Path;

namespace {

// A missing section becomes an empty slice, so an object lacking some debug sections can still be
// offered to the DWARF reader, which decides whether they suffice.
Bytes section_or_empty(const elf::Object& o, stash::Stash& stash, const char* name) {
    Option<Bytes> b = o.section(stash, core::Str(name, __builtin_strlen(name)));
    return b.is_some() ? *b : Bytes{nullptr, 0};
}

// The initializers are positional and all of type Bytes, so a swapped pair could go unnoticed by
// the compiler. `split_sections_of` fills the same struct and must keep the same order.
debuginfo::Sections sections_of(const elf::Object& o, stash::Stash& stash) {
    auto s = [&](const char* name) { return section_or_empty(o, stash, name); };
    return {s(".debug_abbrev"), s(".debug_addr"),     s(".debug_aranges"),     s(".debug_info"),
            s(".debug_line"),   s(".debug_line_str"), s(".debug_macinfo"),     s(".debug_macro"),
            s(".debug_str"),    s(".debug_str_offsets"), s(".debug_types"),    s(".debug_loc"),
            s(".debug_loclists"), s(".debug_ranges"), s(".debug_rnglists")};
}

debuginfo::PackageSections package_sections_of(const elf::Object& o, stash::Stash& stash) {
    auto s = [&](const char* name) { return section_or_empty(o, stash, name); };
    return {s(".debug_cu_index"),  s(".debug_tu_index"),         s(".debug_abbrev.dwo"),
            s(".debug_info.dwo"),  s(".debug_line.dwo"),         s(".debug_str.dwo"),
            s(".debug_str_offsets.dwo"), s(".debug_loc.dwo"),   s(".debug_loclists.dwo"),
            s(".debug_rnglists.dwo"), s(".debug_types.dwo")};
}

// The sections of a .dwo file; the address, range and line-string sections
// stay the skeleton's.
debuginfo::Sections split_sections_of(const elf::Object& o, stash::Stash& stash) {
    auto s = [&](const char* name) { return section_or_empty(o, stash, name); };
    Bytes none{nullptr, 0};
    return {s(".debug_abbrev.dwo"), none, none, s(".debug_info.dwo"), s(".debug_line.dwo"), none,
            s(".debug_macinfo.dwo"), s(".debug_macro.dwo"), s(".debug_str.dwo"), s(".debug_str_offsets.dwo"),
            s(".debug_types.dwo"), s(".debug_loc.dwo"), s(".debug_loclists.dwo"), none, s(".debug_rnglists.dwo")};
}

// Comparing the lengths first keeps memcmp from reading past the shorter slice.
bool same_bytes(Bytes a, Bytes b) { return a.len == b.len && __builtin_memcmp(a.ptr, b.ptr, a.len) == 0; }

}  // namespace

Option<Context> Context::new_(stash::Stash& stash, elf::Object object, const Option<elf::Object>& sup,
                              const Option<elf::Object>& package) {
    debuginfo::Sections main = sections_of(object, stash);
    Option<debuginfo::Context> d = None;
    if (sup.is_some()) {
        debuginfo::Sections alt = sections_of(*sup, stash);
        d = debuginfo::Context::new_(main, &alt);
    } else {
        d = debuginfo::Context::new_(main);
    }
    if (d.is_none()) return None;
    Option<debuginfo::Package> p = None;
    if (package.is_some()) {
        p = debuginfo::Package::new_(package_sections_of(*package, stash));
        // Having no package is fine, but a package that cannot be read fails the whole context. In
        // `Mapping::new_` such a failure of a separate debug file only moves the search on to the
        // next candidate.
        if (p.is_none()) return None;
    }
    return Context{d.take_value(), static_cast<elf::Object&&>(object), static_cast<Option<debuginfo::Package>&&>(p)};
}

Option<::alloc::rc::Rc<debuginfo::SplitUnit>> load_split_unit(const debuginfo::Context& dwarf,
                                                             const Option<debuginfo::Package>& package,
                                                             stash::Stash& stash,
                                                             const debuginfo::SplitRequest& request) {
    Option<debuginfo::SplitUnit> unit = None;
    if (package.is_some()) {
        // Once a package exists it is the only source: a unit id it does not hold gives None,
        // without a try at the .dwo file.
        Option<debuginfo::Sections> s = package->find_cu(request.dwo_id);
        if (s.is_some()) unit = dwarf.split_unit(request.parent, *s);
    } else {
        if (request.path.is_none()) return None;
        vesk::path::PathBuf path;
        if (request.comp_dir.is_some()) path._push(Path::new_(*request.comp_dir));
        path._push(Path::new_(*request.path));
        Option<mmap::Mmap> map = mmap::mmap(path.as_path());
        if (map.is_none()) return None;
        // The unit's sections are taken from this mapping, so the stash must own it for as long as
        // the unit is used.
        Bytes bytes = stash.keep_mapping(map.take_value());
        Option<elf::Object> o = elf::Object::parse(bytes);
        if (o.is_none()) return None;
        unit = dwarf.split_unit(request.parent, split_sections_of(*o, stash));
    }
    if (unit.is_none()) return None;
    return ::alloc::rc::Rc<debuginfo::SplitUnit>::new_(unit.take_value());
}

bool Context::frames_at(stash::Stash& stash, u64 address, ::alloc::vec::Vec<debuginfo::Frame>& out) {
    debuginfo::SplitRequest request;
    for (;;) {
        debuginfo::Lookup l = dwarf.find_frames(address, out, &request);
        if (l != debuginfo::Lookup::NeedSplit) return l == debuginfo::Lookup::Found;
        // A failed load is answered as well, with None, instead of ending the lookup. The search
        // then runs again for the same address, and may ask for another split unit.
        dwarf.answer_split(request.parent, load_split_unit(dwarf, package, stash, request));
    }
}

Option<elf::Object> Mapping::load_dwarf_package(Path path, stash::Stash& stash) {
    vesk::path::PathBuf p = vesk::path::PathBuf::from(path);
    Option<vesk::ffi::os_str::OsStr> ext = path.extension();
    if (ext.is_some()) {
        ::alloc::vec::Vec<u8> e;
        // Setting an extension replaces the old one, so the old one is put back in front: "so"
        // becomes "so.dwp", where plain "dwp" would turn "x.so" into "x.dwp".
        e.extend_from_slice(ext->as_encoded_bytes());
        e.extend_from_slice({reinterpret_cast<const u8*>(".dwp"), 4});
        p._set_extension(vesk::ffi::os_str::OsStr::new_(e.as_slice()));
    } else {
        p._set_extension(vesk::ffi::os_str::OsStr::new_(core::Str("dwp")));
    }
    Option<mmap::Mmap> map = mmap::mmap(p.as_path());
    if (map.is_none()) return None;
    return elf::Object::parse(stash.keep_mapping(map.take_value()));
}

Option<Mapping> Mapping::new_debug(Path library, Path debug) {
    Option<mmap::Mmap> map = mmap::mmap(debug);
    if (map.is_none()) return None;
    stash::Stash stash;
    Option<elf::Object> object = elf::Object::parse(map->bytes());
    if (object.is_none()) return None;
    Option<elf::Object> sup = None;
    // The supplementary file is optional. If it cannot be mapped or parsed, or its build id
    // differs from the one the debug file expects, `sup` stays empty and loading goes on without
    // it.
    Option<elf::Supplementary> candidate = elf::find_supplementary_file(*object, debug);
    if (candidate.is_some()) {
        Option<mmap::Mmap> sup_map = mmap::mmap(candidate->path.as_path());
        if (sup_map.is_some()) {
            Bytes bytes = stash.keep_mapping(sup_map.take_value());
            Option<elf::Object> s = elf::Object::parse(bytes);
            if (s.is_some()) {
                Option<Bytes> id = s->build_id();
                if (id.is_some() && same_bytes(*id, candidate->build_id)) sup = s.take_value();
            }
        }
    }
    // The package is looked for beside the library, not beside the separate debug file.
    Option<elf::Object> package = load_dwarf_package(library, stash);
    Option<Context> cx = Context::new_(stash, object.take_value(), sup, package);
    if (cx.is_none()) return None;
    return Mapping{cx.take_value(), map.take_value(), static_cast<stash::Stash&&>(stash)};
}

// Tries three sources in order: the debug file found by build id, the one named by the debug link,
// and the object itself. A separate file that fails to load falls through to the next source, so
// None means that the object itself could not be mapped or parsed, or that no context could be
// built from it.
Option<Mapping> Mapping::new_(Path path) {
    Option<mmap::Mmap> map = mmap::mmap(path);
    if (map.is_none()) return None;
    stash::Stash stash;
    Option<elf::Object> object = elf::Object::parse(map->bytes());
    if (object.is_none()) return None;
    Option<Bytes> id = object->build_id();
    if (id.is_some()) {
        Option<vesk::path::PathBuf> debug = elf::locate_build_id(*id);
        if (debug.is_some()) {
            Option<Mapping> m = new_debug(path, debug->as_path());
            if (m.is_some()) return m;
        }
    }
    Option<vesk::path::PathBuf> link = elf::find_debuglink_file(*object, path);
    if (link.is_some()) {
        Option<Mapping> m = new_debug(path, link->as_path());
        if (m.is_some()) return m;
    }
    Option<elf::Object> package = load_dwarf_package(path, stash);
    Option<Context> cx = Context::new_(stash, object.take_value(), None, package);
    if (cx.is_none()) return None;
    return Mapping{cx.take_value(), map.take_value(), static_cast<stash::Stash&&>(stash)};
}

Option<usize> Cache::library_for_address(usize address, usize* stated) {
    for (usize i = 0; i < libraries.len(); i++) {
        const Library& lib = libraries.as_slice()[i];
        for (usize k = 0; k < lib.segments.len(); k++) {
            const LoadedSegment& s = lib.segments.as_slice()[k];
            // With a stated address of 0x1000, a length of 0x500 and a bias of 0x7f0000, the
            // segment covers 0x7f1000 up to but not including 0x7f1500. Address 0x7f1234 then has
            // the stated address 0x1234, the form that the DWARF and symbol lookups take. On None
            // `*stated` is left unset.
            usize start = s.stated_virtual_memory_address + lib.bias;
            usize end = start + s.len;
            if (start <= address && address < end) {
                *stated = address - lib.bias;
                return i;
            }
        }
    }
    return None;
}

// The returned pointer refers to slot 0, so it holds only until the next call, which may shift or
// destroy entries.
Mapping* Cache::mapping_for_lib(usize library) {
    Entry* e = entries();
    for (usize i = 0; i < count; i++) {
        if (e[i].library != library) continue;
        // Move it to the front; the entries before it each move back one.
        if (i) {
            // With i = 2 and entries A, B, C, C is saved in `tmp`, A and B move to slots 1 and 2,
            // and C goes into slot 0. The save must come first, as the move overwrites slot 2.
            alignas(Entry) u8 tmp[sizeof(Entry)];
            __builtin_memcpy(tmp, static_cast<void*>(&e[i]), sizeof(Entry));
            __builtin_memmove(static_cast<void*>(&e[1]), static_cast<void*>(&e[0]), i * sizeof(Entry));
            __builtin_memcpy(static_cast<void*>(&e[0]), tmp, sizeof(Entry));
        }
        return &e[0].mapping;
    }
    const Library& lib = libraries.as_slice()[library];
    Option<Mapping> m = Mapping::new_(Path::new_(lib.name.as_os_str().as_encoded_bytes()));
    // Leaving before the eviction keeps the cached entries intact when a library fails to load.
    // The failure is not recorded, so the next lookup in that library tries again.
    if (m.is_none()) return nullptr;
    // The last slot must be freed before the shift, or moving four entries up by one would write
    // past `slots`. With `count` 4, slot 3 is destroyed, three entries move to slots 1 to 3, and
    // slot 0 takes the new one.
    if (count == RECENT_MAPPINGS_CAPACITY) {
        // Context, then file mapping, then stash: the member order.
        e[count - 1].~Entry();
        count--;
    }
    // Entries move bitwise: nothing in a Mapping points into itself.
    __builtin_memmove(static_cast<void*>(&e[1]), static_cast<void*>(&e[0]), count * sizeof(Entry));
    ::new (&e[0]) Entry{library, m.take_value()};
    count++;
    return &e[0].mapping;
}

namespace {
// Raw storage with placement new means that no destructor is run for the cache at exit.
alignas(Cache) u8 CACHE_STORAGE[sizeof(Cache)];
bool CACHE_BUILT = false;
}  // namespace

// The library list is taken at the first call, so an object loaded later is not found. The plain
// flag relies on the caller's lock.
Cache* symbolizer_cache() {
    if (!CACHE_BUILT) {
        ::new (CACHE_STORAGE) Cache{libs_dl_iterate_phdr::loaded_libraries()};
        CACHE_BUILT = true;
    }
    return reinterpret_cast<Cache*>(CACHE_STORAGE);
}

void Cache::with_global(usize address, SymbolCallback cb) {
    Cache* c = symbolizer_cache();
    usize stated;
    Option<usize> lib = c->library_for_address(address, &stated);
    if (lib.is_none()) return;
    Mapping* m = c->mapping_for_lib(*lib);
    if (!m) return;
    ::alloc::vec::Vec<debuginfo::Frame> frames;
    // A lookup that succeeds with no frames also goes on to the symbol table below.
    if (m->context.frames_at(m->stash, stated, frames) && frames.len()) {
        for (usize i = 0; i < frames.len(); i++) {
            const debuginfo::Frame& f = frames.as_slice()[i];
            Option<Bytes> name = None;
            if (f.has_name) name = f.name;
            else name = m->context.object.search_symtab(stated);
            Option<core::Str> file = None;
            if (f.has_file) file = f.file;
            Option<u32> line = None, column = None;
            // Line and column 0 mean unknown and are passed on as None.
            if (f.line) line = f.line;
            if (f.column) column = f.column;
            // Either a file or a line is enough to count as a location, so a file without a line
            // still reaches the callback.
            bool located = f.has_file || f.line;
            cb.call(cb.data, Symbol::debug_info(stated, located, file, line, column, name));
        }
        return;
    }
    Option<Bytes> name = m->context.object.search_symtab(stated);
    if (name.is_some()) cb.call(cb.data, Symbol::symbol_table(*name));
}

// A return address points after the call, which may already be the next function when the call
// comes last. For 0x2000 the lookup uses 0x1fff, inside the call; the check for 0 prevents
// wrapping around.
void resolve(usize address, SymbolCallback cb) { Cache::with_global(address == 0 ? 0 : address - 1, cb); }

}  // namespace vesk::backtrace_kelm::symbolize::dwarf
