#include <vesk/backtrace_kelm/symbolize/dwarf.hpp>

#include <new>

namespace vesk::backtrace_kelm::symbolize::dwarf {

using core::option::None;
using core::option::Option;
using vesk::path::Path;

namespace {

debuginfo::Sections sections_of(const elf::Object& o, stash::Stash& stash) {
    auto s = [&](const char* name) {
        Option<Bytes> b = o.section(stash, core::Str(name, __builtin_strlen(name)));
        return b.is_some() ? *b : Bytes{nullptr, 0};
    };
    return {s(".debug_abbrev"), s(".debug_addr"),     s(".debug_aranges"),     s(".debug_info"),
            s(".debug_line"),   s(".debug_line_str"), s(".debug_macinfo"),     s(".debug_macro"),
            s(".debug_str"),    s(".debug_str_offsets"), s(".debug_types"),    s(".debug_loc"),
            s(".debug_loclists"), s(".debug_ranges"), s(".debug_rnglists")};
}

bool same_bytes(Bytes a, Bytes b) { return a.len == b.len && __builtin_memcmp(a.ptr, b.ptr, a.len) == 0; }

}  // namespace

Option<Context> Context::new_(stash::Stash& stash, elf::Object object, const Option<elf::Object>& sup) {
    static_cast<void>(sup);  // supplementary units are not followed yet
    Option<debuginfo::Context> d = debuginfo::Context::new_(sections_of(object, stash));
    if (d.is_none()) return None;
    return Context{d.take_value(), static_cast<elf::Object&&>(object)};
}

bool Context::frames_at(u64 address, ::alloc::vec::Vec<debuginfo::Frame>& out) {
    return dwarf.find_frames(address, out);
}

Option<Mapping> Mapping::new_debug(Path library, Path debug) {
    static_cast<void>(library);
    Option<mmap::Mmap> map = mmap::mmap(debug);
    if (map.is_none()) return None;
    stash::Stash stash;
    Option<elf::Object> object = elf::Object::parse(map->bytes());
    if (object.is_none()) return None;
    Option<elf::Object> sup = None;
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
    Option<Context> cx = Context::new_(stash, object.take_value(), sup);
    if (cx.is_none()) return None;
    return Mapping{cx.take_value(), map.take_value(), static_cast<stash::Stash&&>(stash)};
}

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
    Option<Context> cx = Context::new_(stash, object.take_value(), None);
    if (cx.is_none()) return None;
    return Mapping{cx.take_value(), map.take_value(), static_cast<stash::Stash&&>(stash)};
}

Option<usize> Cache::library_for_address(usize address, usize* stated) {
    for (usize i = 0; i < libraries.len(); i++) {
        const Library& lib = libraries.as_slice()[i];
        for (usize k = 0; k < lib.segments.len(); k++) {
            const LoadedSegment& s = lib.segments.as_slice()[k];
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

Mapping* Cache::mapping_for_lib(usize library) {
    Entry* e = entries();
    for (usize i = 0; i < count; i++) {
        if (e[i].library != library) continue;
        // Move it to the front; the entries before it each move back one.
        if (i) {
            alignas(Entry) u8 tmp[sizeof(Entry)];
            __builtin_memcpy(tmp, static_cast<void*>(&e[i]), sizeof(Entry));
            __builtin_memmove(static_cast<void*>(&e[1]), static_cast<void*>(&e[0]), i * sizeof(Entry));
            __builtin_memcpy(static_cast<void*>(&e[0]), tmp, sizeof(Entry));
        }
        return &e[0].mapping;
    }
    const Library& lib = libraries.as_slice()[library];
    Option<Mapping> m = Mapping::new_(Path::new_(lib.name.as_os_str().as_encoded_bytes()));
    if (m.is_none()) return nullptr;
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
alignas(Cache) u8 CACHE_STORAGE[sizeof(Cache)];
bool CACHE_BUILT = false;
}  // namespace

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
    if (m->context.frames_at(stated, frames) && frames.len()) {
        for (usize i = 0; i < frames.len(); i++) {
            const debuginfo::Frame& f = frames.as_slice()[i];
            Option<Bytes> name = None;
            if (f.has_name) name = f.name;
            else name = m->context.object.search_symtab(stated);
            Option<core::Str> file = None;
            if (f.has_file) file = f.file;
            Option<u32> line = None, column = None;
            if (f.line) line = f.line;
            if (f.column) column = f.column;
            bool located = f.has_file || f.line;
            cb.call(cb.data, Symbol::debug_info(stated, located, file, line, column, name));
        }
        return;
    }
    Option<Bytes> name = m->context.object.search_symtab(stated);
    if (name.is_some()) cb.call(cb.data, Symbol::symbol_table(*name));
}

void resolve(usize address, SymbolCallback cb) { Cache::with_global(address == 0 ? 0 : address - 1, cb); }

}  // namespace vesk::backtrace_kelm::symbolize::dwarf
