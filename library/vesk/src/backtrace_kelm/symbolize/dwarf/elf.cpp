/*
 * Reads sections, symbols and build ids out of an ELF image held in memory, and finds the separate
 * debug files that such an image points to. parse comes first: it checks the section header table
 * once, so that header can read an entry below section_count without a check, and it sorts the
 * symbols by address as search_symtab needs. Section offsets are checked later, at each use, in
 * contents and lookup. The slices handed out point into the input bytes or, for inflated sections,
 * into the caller's stash, so these must outlive them. The path functions at the end turn link
 * names and build ids into candidate files on disk.
 */
#include <vesk/backtrace_kelm/symbolize/dwarf/elf.hpp>
#include <vesk/backtrace_kelm/debuginfo/reader.hpp>
#include <vesk/backtrace_kelm/debuginfo/search.hpp>

#include <core/slice/sort/unstable.hpp>
#include <vesk/backtrace_kelm/inflate.hpp>
#include <vesk/sys/fs.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf::elf {

namespace {

using core::option::None;
using core::option::Option;

// Sizes of the ELF-64 records in the file; their fields are picked out by byte offset below, so no
// struct is laid over possibly unaligned data.
constexpr usize EHDR_SIZE = 64;
constexpr usize SHDR_SIZE = 64;
constexpr usize SYM_SIZE = 24;
constexpr usize CHDR_SIZE = 24;
constexpr u32 ELFCOMPRESS_ZLIB = 1;
constexpr u32 NT_GNU_BUILD_ID = 3;
constexpr u16 SHN_XINDEX = 0xFFFF;

// Little-endian fixed-width reads; callers have checked the bounds.
u16 le16(const u8* p) { return u16(debuginfo::load_le(p, 2)); }
u32 le32(const u8* p) { return u32(debuginfo::load_le(p, 4)); }
u64 le64(const u8* p) { return debuginfo::load_le(p, 8); }

// [offset, offset + len) lies within `size` bytes, without overflow.
bool within(u64 offset, u64 len, u64 size) { return offset <= size && len <= size - offset; }

// A size announced by the file for inflated data is believed only up to
// what deflate can expand its input to (at most 1032 to 1) and a fixed
// ceiling, so a corrupt header cannot ask for an absurd allocation.
constexpr u64 MAX_INFLATED = u64(1) << 30;
// For example, 100 compressed bytes may announce at most 100 * 1032 + 64 = 103264 bytes.
bool plausible_inflated_size(u64 announced, usize compressed) {
    return announced <= MAX_INFLATED && announced <= u64(compressed) * 1032 + 64;
}

// The length test comes first, so memcmp stays inside both operands.
bool equal(Bytes a, core::Str b) { return a.len == b.len && __builtin_memcmp(a.ptr, b.ptr, a.len) == 0; }

}  // namespace

// Needs i < section_count: there is no check here, since parse has already verified that the whole
// table lies in the file.
SectionHeader Object::header(u64 i) const {
    const u8* h = sections + i * SHDR_SIZE;
    return {le32(h), le32(h + 4), le64(h + 8), le64(h + 16), le64(h + 24), le64(h + 32),
            le32(h + 40), le32(h + 44), le64(h + 48), le64(h + 56)};
}

Option<Bytes> Object::contents(const SectionHeader& h) const {
    // A NOBITS section takes no space in the file, so its offset and size are not held against the
    // file's length.
    if (h.sh_type == sht::NOBITS || h.sh_size == 0) return Bytes{data.ptr, 0};
    if (!within(h.sh_offset, h.sh_size, data.len)) return None;
    return Bytes{data.ptr + h.sh_offset, usize(h.sh_size)};
}

// Turns a table-relative offset into a file position and scans for the NUL. The table's end is
// compared with the file length here because parse only rules out overflow when it records the
// table. A name with no NUL before the end gives none rather than a cut-off string.
Option<Bytes> Object::lookup(const StrTab& t, u64 offset) const {
    if (!t.present) return None;
    u64 pos;
    if (__builtin_add_overflow(t.start, offset, &pos)) return None;
    if (t.end > data.len || pos >= t.end) return None;
    for (u64 i = pos; i < t.end; i++)
        if (data.ptr[i] == 0) return Bytes{data.ptr + pos, usize(i - pos)};
    return None;
}

Option<Object> Object::parse(Bytes data) {
    const u8* d = data.ptr;
    // After the magic come the class (2 is 64-bit), the byte order (1 is little-endian) and the
    // version, the only combination the fixed offsets below fit.
    if (data.len < EHDR_SIZE || d[0] != 0x7F || d[1] != 'E' || d[2] != 'L' || d[3] != 'F' || d[4] != 2 ||
        d[5] != 1 || d[6] != 1)
        return None;
    Object o{{}, data, nullptr, 0, {false, 0, 0}, {false, 0, 0}};
    u64 shoff = le64(d + 40);
    // Without a section table the object is still valid, but has no sections and no symbols.
    if (shoff == 0) return o;
    if (le16(d + 58) != SHDR_SIZE) return None;
    u64 count = le16(d + 60);
    if (count == 0) {
        // The real count is in section 0's size field.
        if (!within(shoff, SHDR_SIZE, data.len)) return None;
        count = le64(d + shoff + 32);
        if (count == 0) return o;
        // From 2^58 on, count * 64 would wrap past 2^64 and could slip through the bounds check
        // below.
        if (count >= (u64(1) << 58)) return None;
    }
    if (!within(shoff, count * SHDR_SIZE, data.len)) return None;
    o.sections = d + shoff;
    o.section_count = count;

    u64 names = le16(d + 62);
    // An index too large for the 16-bit field is stored in section 0's sh_link. Reading header 0
    // is fine here because count is at least 1.
    if (names == SHN_XINDEX) names = o.header(0).sh_link;
    if (names == 0 || names >= count) return None;
    SectionHeader nh = o.header(names);
    // If the name table is NOBITS, section_names stays absent and find_section finds nothing, but
    // parsing goes on.
    if (nh.sh_type != sht::NOBITS) {
        u64 end;
        if (__builtin_add_overflow(nh.sh_offset, nh.sh_size, &end)) return None;
        o.section_names = {true, nh.sh_offset, end};
    }

    // The full symbol table, or the dynamic one when there is none with
    // entries.
    u64 symtab = count;
    // symtab == count means "not found", which also ends the loop at the first match.
    for (u64 i = 0; i < count && symtab == count; i++)
        if (o.header(i).sh_type == sht::SYMTAB) symtab = i;
    // A symbol table too small for one 24-byte entry counts as missing, so the dynamic table gets
    // its chance.
    if (symtab == count || o.header(symtab).sh_size < SYM_SIZE) {
        symtab = count;
        for (u64 i = 0; i < count && symtab == count; i++)
            if (o.header(i).sh_type == sht::DYNSYM) symtab = i;
    }
    if (symtab == count) return o;
    SectionHeader sh = o.header(symtab);
    Option<Bytes> syms = o.contents(sh);
    if (syms.is_none() || sh.sh_size % SYM_SIZE != 0) return None;
    // With a zero link there is no string table: symbols are still collected, but symbol_names
    // stays absent and their names cannot be looked up.
    if (sh.sh_link != 0) {
        if (sh.sh_link >= count) return None;
        SectionHeader strtab = o.header(sh.sh_link);
        u64 end;
        if (strtab.sh_type != sht::STRTAB || __builtin_add_overflow(strtab.sh_offset, strtab.sh_size, &end))
            return None;
        o.symbol_names = {true, strtab.sh_offset, end};
    }
    // The extended index table is only validated, not used: one that belongs to the chosen symbol
    // table and is out of bounds, or not made of 4-byte entries, rejects the file.
    for (u64 i = 0; i < count; i++) {
        SectionHeader x = o.header(i);
        if (x.sh_type == sht::SYMTAB_SHNDX && x.sh_link == symtab) {
            Option<Bytes> c = o.contents(x);
            if (c.is_none() || x.sh_size % 4 != 0) return None;
        }
    }
    for (usize at = 0; at + SYM_SIZE <= syms->len; at += SYM_SIZE) {
        const u8* s = syms->ptr + at;
        u8 type = s[4] & 0xF;
        // Keeps data objects (1) and functions (2) that are defined in this file; section index 0
        // marks an undefined symbol, whose address would mislead the search.
        if ((type == 1 || type == 2) && le16(s + 6) != 0) {
            if (o.syms.capacity() == 0) o.syms.reserve_exact(4);
            o.syms.push({le64(s + 8), le64(s + 16), le32(s)});
        }
    }
    auto by_address = [](const ParsedSym& a, const ParsedSym& b) { return a.address < b.address; };
    // The sort is unstable, so among symbols that share an address the order, and thus the one
    // search_symtab picks, is not fixed.
    core::slice::sort::unstable::sort(o.syms.as_mut_ptr(), o.syms.len(), by_address);
    return o;
}

Option<SectionHeader> Object::find_section(core::Str name) const {
    if (!section_names.present) return None;
    for (u64 i = 0; i < section_count; i++) {
        SectionHeader h = header(i);
        // A section whose name cannot be read is passed over, and the search goes on.
        Option<Bytes> n = lookup(section_names, h.sh_name);
        if (n.is_some() && equal(*n, name)) return h;
    }
    return None;
}

// Looks for the exact name first and falls back to the ".zdebug_" spelling only when no such
// section exists. A section that is found but is out of bounds or fails to inflate gives none,
// with no second try.
Option<Bytes> Object::section(stash::Stash& stash, core::Str name) const {
    Option<SectionHeader> h = find_section(name);
    if (h.is_some()) {
        Option<Bytes> c = contents(*h);
        if (c.is_none()) return None;
        bool compressed = (h->sh_flags & shf::COMPRESSED) != 0;
        if (!compressed) return c;
        // A compressed section starts with a 24-byte header: the type at offset 0, the inflated
        // size at offset 8, and the zlib stream right after it.
        if (c->len < CHDR_SIZE || le32(c->ptr) != ELFCOMPRESS_ZLIB) return None;
        u64 announced = le64(c->ptr + 8);
        if (!plausible_inflated_size(announced, c->len - CHDR_SIZE)) return None;
        // The stash keeps this buffer until it is destroyed, even if inflating then fails.
        core::SliceMut<u8> out = stash.allocate(usize(announced));
        if (!decompress_zlib(Bytes{c->ptr + CHDR_SIZE, c->len - CHDR_SIZE}, out)) return None;
        return Bytes{out.ptr, out.len};
    }
    if (name.len < 7 || __builtin_memcmp(name.ptr, ".debug_", 7) != 0) return None;
    // ".zdebug_" and the rest of the name.
    u8 zname[256];
    if (name.len + 1 > sizeof zname) return None;
    zname[0] = '.';
    zname[1] = 'z';
    // For ".debug_info" (11 bytes) this copies the 10 bytes after the dot behind ".z", giving the
    // 12 bytes of ".zdebug_info".
    __builtin_memcpy(zname + 2, name.ptr + 1, name.len - 1);
    Option<SectionHeader> z = find_section(core::Str(zname, name.len + 1));
    if (z.is_none()) return None;
    Option<Bytes> c = contents(*z);
    if (c.is_none() || c->len < 12) return None;
    // The magic "ZLIB" is followed by a big-endian 64-bit size. Matching four zero bytes here
    // demands that its upper half be zero, so the lower four bytes read below are the whole size.
    static constexpr u8 MAGIC[8] = {'Z', 'L', 'I', 'B', 0, 0, 0, 0};
    if (__builtin_memcmp(c->ptr, MAGIC, 8) != 0) return None;
    // Big-endian, unlike the rest of the file: bytes 00 01 00 00 mean 65536.
    usize size = (usize(c->ptr[8]) << 24) | (usize(c->ptr[9]) << 16) | (usize(c->ptr[10]) << 8) | c->ptr[11];
    if (!plausible_inflated_size(size, c->len - 12)) return None;
    core::SliceMut<u8> out = stash.allocate(size);
    if (!decompress_zlib(Bytes{c->ptr + 12, c->len - 12}, out)) return None;
    return Bytes{out.ptr, out.len};
}

// Only the nearest symbol starting at or below the address is tried. With symbols at 0x1000 (size
// 0x20) and 0x1040, address 0x1020 still matches the first because the end is inclusive, while
// 0x1030 matches none.
Option<Bytes> Object::search_symtab(u64 address) const {
    usize n = syms.len();
    if (n == 0) return None;
    const ParsedSym* s = syms.as_slice().ptr;
    // The first entry above the address; the candidate is the one before.
    usize lo = debuginfo::count_at_most(s, n, address, [](const ParsedSym& x) { return x.address; });
    // The address lies below the first symbol, so there is no candidate before it.
    if (lo == 0) return None;
    // The end is inclusive; a range whose end wraps past 2^64 matches
    // nothing above its start.
    const ParsedSym& c = s[lo - 1];
    if (address > c.address + c.size) return None;
    return lookup(symbol_names, c.name);
}

// Walks the notes of each NOTE section. A section that is out of bounds or has an unsupported
// alignment is skipped, and a malformed note ends only its own section's walk.
Option<Bytes> Object::build_id() const {
    for (u64 i = 0; i < section_count; i++) {
        SectionHeader h = header(i);
        if (h.sh_type != sht::NOTE) continue;
        Option<Bytes> c = contents(h);
        if (c.is_none()) continue;
        // Alignments 0 to 4 are treated as 4, and 8 is kept; the rounding below needs a power of
        // two.
        u64 align = h.sh_addralign <= 4 ? 4 : h.sh_addralign == 8 ? 8 : 0;
        if (align == 0) continue;
        const u8* p = c->ptr;
        u64 len = c->len, at = 0;
        while (len - at >= 12) {
            u64 namesz = le32(p + at), descsz = le32(p + at + 4), type = le32(p + at + 8);
            u64 name_at = at + 12;
            if (namesz > len - name_at) break;
            // With align 4, a note at 0 with a 4-byte name has its descriptor at 16; a 20-byte
            // descriptor then puts the next note at 36.
            u64 desc_at = (name_at + namesz + align - 1) & ~(align - 1);
            if (desc_at > len || descsz > len - desc_at) break;
            u64 n = namesz;
            while (n > 0 && p[name_at + n - 1] == 0) n--;
            if (n == 3 && p[name_at] == 'G' && p[name_at + 1] == 'N' && p[name_at + 2] == 'U' &&
                type == NT_GNU_BUILD_ID)
                return Bytes{p + desc_at, usize(descsz)};
            at = (desc_at + descsz + align - 1) & ~(align - 1);
            // Rounding up can carry at beyond len, and len - at in the loop condition would then
            // wrap to a huge value.
            if (at >= len) break;
        }
    }
    return None;
}

bool decompress_zlib(Bytes input, core::SliceMut<u8> output) {
    return inflate::zlib_exact(input.ptr, input.len, output.ptr, output.len);
}

using vesk::path::Path;
using vesk::path::PathBuf;

u8 DEBUG_DIR_PROBE = 0;

namespace {

constexpr const char* DEBUG_DIR = "/usr/lib/debug";

bool is_regular_file(Path p) {
    auto m = vesk::sys::fs::metadata(p);
    return m.is_ok() && m.value().file_type().is_file();
}

void push_bytes(PathBuf& p, Bytes b) { p._push(Path::new_(b)); }

// The contents of a named section that has some: not NOBITS, not empty,
// inside the file.
Option<Bytes> nonempty_section(const Object& o, core::Str name) {
    Option<SectionHeader> h = o.find_section(name);
    if (h.is_none() || h->sh_type == sht::NOBITS || h->sh_size == 0) return None;
    Option<Bytes> c = o.contents(*h);
    if (c.is_none() || c->len == 0) return None;
    return c;
}

// The bytes before the first NUL, and where the NUL stands.
bool name_before_nul(Bytes b, Bytes* name) {
    for (usize i = 0; i < b.len; i++)
        if (b.ptr[i] == 0) {
            *name = Bytes{b.ptr, i};
            return true;
        }
    return false;
}

}  // namespace

// Asks the file system once and keeps the answer in DEBUG_DIR_PROBE, so a directory created after
// the first call goes unnoticed.
bool debug_path_exists() {
    if (DEBUG_DIR_PROBE == 0) {
        auto m = vesk::sys::fs::metadata(Path::from_str(DEBUG_DIR));
        DEBUG_DIR_PROBE = m.is_ok() && m.value().file_type().is_dir() ? 1 : 2;
    }
    return DEBUG_DIR_PROBE == 1;
}

// The first id byte becomes the directory and the others the file name: bytes ab cd ef give
// ".build-id/ab/cdef.debug". An id under two bytes would leave that file name empty.
Option<PathBuf> locate_build_id(Bytes id) {
    if (id.len < 2 || !debug_path_exists()) return None;
    static constexpr char HEX[] = "0123456789abcdef";
    static constexpr char PREFIX[] = "/usr/lib/debug/.build-id/";
    ::alloc::vec::Vec<u8> p = ::alloc::vec::Vec<u8>::with_capacity(sizeof PREFIX + 2 * id.len + 8);
    p.extend_from_slice({reinterpret_cast<const u8*>(PREFIX), sizeof PREFIX - 1});
    for (usize i = 0; i < id.len; i++) {
        p.push(u8(HEX[id.ptr[i] >> 4]));
        p.push(u8(HEX[id.ptr[i] & 15]));
        if (i == 0) p.push('/');
    }
    p.extend_from_slice({reinterpret_cast<const u8*>(".debug"), 6});
    return PathBuf(static_cast<::alloc::vec::Vec<u8>&&>(p));
}

Option<PathBuf> find_debuglink_file(const Object& o, Path path) {
    Option<Bytes> link = nonempty_section(o, core::Str(".gnu_debuglink"));
    if (link.is_none()) return None;
    Bytes name;
    if (!name_before_nul(*link, &name)) return None;
    // A 4-byte checksum follows at the next 4-aligned offset; it is never
    // compared, but the section must hold it.
    usize crc = (name.len & ~usize(3)) + 4;
    if (crc > link->len || link->len - crc < 4) return None;
    auto canonical = vesk::sys::fs::canonicalize(path);
    if (canonical.is_err()) return None;
    Path self = canonical.value().as_path();
    Option<Path> parent = self.parent();
    if (parent.is_none()) return None;
    usize cap = 16 + parent->len + name.len;

    PathBuf a = PathBuf::with_capacity(cap);
    push_bytes(a, parent->as_bytes());
    push_bytes(a, name);
    // The link may carry the object's own file name; without this comparison the object would be
    // returned as its own debug file.
    if (!(a.as_path() == self) && is_regular_file(a.as_path())) return a;

    PathBuf b = PathBuf::with_capacity(cap);
    push_bytes(b, parent->as_bytes());
    push_bytes(b, Bytes{reinterpret_cast<const u8*>(".debug"), 6});
    push_bytes(b, name);
    if (is_regular_file(b.as_path())) return b;

    if (debug_path_exists()) {
        PathBuf c = PathBuf::with_capacity(cap);
        push_bytes(c, Bytes{reinterpret_cast<const u8*>(DEBUG_DIR), __builtin_strlen(DEBUG_DIR)});
        // The parent is made relative so that it can be appended below the debug directory:
        // /usr/bin is looked up as /usr/lib/debug/usr/bin.
        auto rel = parent->_strip_prefix(Path::from_str("/"));
        if (rel.is_ok()) push_bytes(c, rel.value().as_bytes());
        push_bytes(c, name);
        if (is_regular_file(c.as_path())) return c;
    }
    return None;
}

// Tries the path in the link section first, then the build id that follows its NUL. The id is
// returned as a slice of the object's bytes and is not compared with the file found; that is left
// to the caller.
Option<Supplementary> find_supplementary_file(const Object& o, Path debug_path) {
    Option<Bytes> link = nonempty_section(o, core::Str(".gnu_debugaltlink"));
    if (link.is_none()) return None;
    Bytes name;
    if (!name_before_nul(*link, &name)) return None;
    Bytes id{link->ptr + name.len + 1, link->len - name.len - 1};
    if (name.len && name.ptr[0] == '/') {
        PathBuf p = PathBuf::from(Path::new_(name));
        if (is_regular_file(p.as_path())) return Supplementary{static_cast<PathBuf&&>(p), id};
    } else {
        // A relative name is resolved against the real directory of debug_path, after symbolic
        // links. If that directory cannot be determined the search ends here, without trying the
        // build id.
        auto canonical = vesk::sys::fs::canonicalize(debug_path);
        if (canonical.is_err()) return None;
        Option<Path> parent = canonical.value().as_path().parent();
        if (parent.is_none()) return None;
        PathBuf p = PathBuf::from(*parent);
        push_bytes(p, name);
        if (is_regular_file(p.as_path())) return Supplementary{static_cast<PathBuf&&>(p), id};
    }
    Option<PathBuf> by_id = locate_build_id(id);
    if (by_id.is_none()) return None;
    return Supplementary{by_id.take_value(), id};
}

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::elf
