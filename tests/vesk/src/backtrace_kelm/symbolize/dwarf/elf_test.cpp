/*
 * Builds small ELF-64 images in memory and checks which sections, symbols and build ids
 * elf::Object finds in them. A test fills a Builder, build() turns it into bytes, view() lends
 * those bytes to Object::parse, and the queries run on the result. The lent bytes and the Stash
 * that section() is given have to outlive what is read through them, so tests that query an object
 * keep both in locals. Two tests differ: one reads the running program's own file, and one damages
 * a good image at random and only requires that the queries return.
 */
#include <vesk/backtrace_kelm/inflate.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf/elf.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <link.h>
#include <random>
#include <string>
#include <vector>

namespace elf = vesk::backtrace_kelm::symbolize::dwarf::elf;
using vesk::backtrace_kelm::symbolize::dwarf::stash::Stash;

namespace {

using Bytes = std::vector<u8>;

// Stores the low n bytes of v, lowest first, over bytes that must already exist: put(b, 0, 0x1234,
// 2) leaves 34 12. It does not grow b, so callers size the buffer beforehand.
void put(Bytes& b, usize at, u64 v, usize n) {
    for (usize i = 0; i < n; i++) b[at + i] = u8(v >> (8 * i));
}

// Holds only what a test chooses about a section. Builder::build() works out the name offset, file
// offset and size, and leaves the remaining header fields, such as the address, zero.
struct Section {
    std::string name;
    u32 type;
    u64 flags = 0;
    Bytes data = {};
    u32 link = 0;
    u64 align = 1;
};

// One symbol table entry before encoding. The name becomes a string table offset in
// Builder::symbols().
struct Sym {
    std::string name;
    u64 value, size;
    u8 type;      // STT_*
    u16 shndx;    // 0: undefined
};

// Lays out an ELF-64 little-endian file: header, section contents, then
// the section header table. Section 0 is the null section; the names table
// is appended last unless the file has no sections.
struct Builder {
    // Leaves out the null section and .shstrtab, so the section at index i here gets header number
    // i + 1. Sym::shndx and Section::link count in header numbers.
    std::vector<Section> sections;
    bool escape_counts = false;  // e_shnum 0 and e_shstrndx SHN_XINDEX
    // Class 2 is 64-bit and encoding 1 is little-endian. Changing them alters only the
    // identification bytes; the layout stays the same.
    u8 elf_class = 2, encoding = 1;

    // A string table from names; returns their offsets.
    static Bytes strtab(const std::vector<std::string>& names, std::vector<u32>& offsets) {
        // The leading zero byte makes offset 0 the empty name, which the null section and the null
        // symbol use. Names "a" and "bc" get offsets 1 and 3 in a table of six bytes.
        Bytes t{0};
        for (const std::string& n : names) {
            offsets.push_back(u32(t.size()));
            t.insert(t.end(), n.begin(), n.end());
            t.push_back(0);
        }
        return t;
    }

    // Adds .strtab and a symbol table of `type` holding `syms`.
    void symbols(const std::vector<Sym>& syms, u32 type = elf::sht::SYMTAB) {
        std::vector<std::string> names;
        for (const Sym& s : syms) names.push_back(s.name);
        std::vector<u32> offs;
        Bytes str = strtab(names, offs);
        sections.push_back({".strtab", elf::sht::STRTAB, 0, str});
        // Has to be read between the two push_back calls: with .text added earlier, the list now
        // holds two sections and .strtab is header 2.
        u32 strndx = u32(sections.size());  // index once section 0 is counted
        // An entry takes 24 bytes and entry 0 is the reserved null symbol, so two symbols make 72
        // bytes and start at 24 and 48.
        Bytes tab(24 * (syms.size() + 1), 0);
        for (usize i = 0; i < syms.size(); i++) {
            usize at = 24 * (i + 1);
            put(tab, at, offs[i], 4);
            // The type sits in the low four bits of this byte; the binding in the high four stays
            // 0, which is local.
            tab[at + 4] = syms[i].type;
            put(tab, at + 6, syms[i].shndx, 2);
            put(tab, at + 8, syms[i].value, 8);
            put(tab, at + 16, syms[i].size, 8);
        }
        // The link field is how a reader gets from the symbol table to the string table that holds
        // its names.
        sections.push_back({type == elf::sht::SYMTAB ? ".symtab" : ".dynsym", type, 0, tab, strndx, 8});
    }

    // Works on a copy of the section list, so a test can change a field and build again. The name
    // .shstrtab joins the list before the table is encoded, because that table also holds its own
    // name.
    Bytes build() const {
        std::vector<std::string> names;
        for (const Section& s : sections) names.push_back(s.name);
        names.push_back(".shstrtab");
        std::vector<u32> offs;
        Bytes shstr = strtab(names, offs);
        std::vector<Section> all = sections;
        all.push_back({".shstrtab", elf::sht::STRTAB, 0, shstr});
        Bytes f(64, 0);
        f[0] = 0x7F, f[1] = 'E', f[2] = 'L', f[3] = 'F', f[4] = elf_class, f[5] = encoding, f[6] = 1;
        std::vector<u64> at;
        for (const Section& s : all) {
            // The offset is noted before the contents go in. Contents are packed without regard to
            // `align`, which only reaches the header.
            at.push_back(f.size());
            f.insert(f.end(), s.data.begin(), s.data.end());
        }
        while (f.size() % 8) f.push_back(0);
        // The header table starts at a multiple of 8. An empty Builder has 64 header bytes and an
        // 11-byte .shstrtab, 75 in all, so the table starts at 80 and its two entries end the file
        // at 208.
        u64 shoff = f.size();
        u64 count = all.size() + 1;
        f.resize(f.size() + 64 * count, 0);
        for (usize i = 0; i < all.size(); i++) {
            usize h = shoff + 64 * (i + 1);
            put(f, h, offs[i], 4);
            put(f, h + 4, all[i].type, 4);
            put(f, h + 8, all[i].flags, 8);
            put(f, h + 24, at[i], 8);
            put(f, h + 32, all[i].data.size(), 8);
            put(f, h + 40, all[i].link, 4);
            put(f, h + 48, all[i].align, 8);
        }
        put(f, 40, shoff, 8);
        put(f, 58, 64, 2);
        // With too many sections for the 16-bit header fields, ELF keeps the count in section 0's
        // size and the names table index in its link. Writing a small file this way tests that
        // path cheaply. The index is count - 1 because .shstrtab is last.
        if (escape_counts) {
            put(f, 60, 0, 2);
            put(f, 62, 0xFFFF, 2);
            put(f, shoff + 32, count, 8);
            put(f, shoff + 40, count - 1, 4);
        } else {
            put(f, 60, count, 2);
            put(f, 62, count - 1, 2);
        }
        return f;
    }
};

// Borrows the vector without copying. A temporary is good only until the end of the full
// expression, which is enough for a parse that is checked at once.
elf::Bytes view(const Bytes& b) { return {b.data(), b.size()}; }
std::string text(elf::Bytes b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }

// A zlib stream of one stored block holding `data`.
Bytes stored_zlib(const Bytes& data) {
    // Two zlib header bytes, then a final stored block with its length and the complement of it,
    // both little-endian: six bytes of data give 06 00 F9 FF. The length has 16 bits, so data must
    // stay below 65536 bytes.
    Bytes z{0x78, 0x01, 0x01, u8(data.size()), u8(data.size() >> 8), u8(~data.size()), u8(~data.size() >> 8)};
    z.insert(z.end(), data.begin(), data.end());
    u32 a = vesk::backtrace_kelm::inflate::adler32(1, data.data(), data.size());
    // The checksum goes highest byte first, unlike the block length.
    for (int i = 3; i >= 0; i--) z.push_back(u8(a >> (8 * i)));
    return z;
}

// Puts the 24-byte ELF compression header before the stream. The type and the announced size are
// parameters so that a test can make them disagree with the data.
Bytes compressed_section(const Bytes& data, u32 ch_type, u64 announced) {
    Bytes c(24, 0);
    put(c, 0, ch_type, 4);
    put(c, 8, announced, 8);
    Bytes z = stored_zlib(data);
    c.insert(c.end(), z.begin(), z.end());
    return c;
}

// The id size in the header excludes the padding: a three-byte id is recorded as 3, while the note
// grows from 19 to 20 bytes so that a following note starts aligned.
Bytes gnu_note(const Bytes& id, u32 type = 3) {
    Bytes n(12, 0);
    put(n, 0, 4, 4);
    put(n, 4, id.size(), 4);
    put(n, 8, type, 4);
    n.insert(n.end(), {'G', 'N', 'U', 0});
    n.insert(n.end(), id.begin(), id.end());
    while (n.size() % 4) n.push_back(0);
    return n;
}

TEST(ElfObject, RefusesWhatIsNotA64BitLittleEndianFile) {
    Builder b;
    Bytes good = b.build();
    EXPECT_TRUE(elf::Object::parse(view(good)).is_some());
    // One byte less than the ELF-64 header.
    Bytes short63(good.begin(), good.begin() + 63);
    EXPECT_TRUE(elf::Object::parse(view(short63)).is_none());
    Builder b32 = b;
    b32.elf_class = 1;
    EXPECT_TRUE(elf::Object::parse(view(b32.build())).is_none());
    Builder be = b;
    be.encoding = 2;
    EXPECT_TRUE(elf::Object::parse(view(be.build())).is_none());
}

TEST(ElfObject, AFileWithoutSectionsHasNothingToFind) {
    Bytes f = Builder{}.build();
    // The section headers and their count are still in the file; only the offset says that there
    // are none.
    put(f, 40, 0, 8);  // e_shoff 0
    auto o = elf::Object::parse(view(f));
    ASSERT_TRUE(o.is_some());
    Stash stash;
    EXPECT_TRUE(o->section(stash, ".text").is_none());
    EXPECT_TRUE(o->search_symtab(0x1000).is_none());
    EXPECT_TRUE(o->build_id().is_none());
}

TEST(ElfObject, SymbolsAreFoundByAddressWithAnInclusiveEnd) {
    Builder b;
    b.sections.push_back({".text", 1, 6, Bytes(16, 0x90)});
    // "below" ends at 0x1000, where "func" starts, so with inclusive ends both cover that address
    // and the later start must win. "object" has size 0 and is found at its own address alone.
    // Undefined, section and file symbols must not be found.
    b.symbols({{"below", 0xF00, 0x100, 2, 1},
               {"func", 0x1000, 0x10, 2, 1},
               {"undefined", 0x2000, 0x10, 2, 0},
               {"section", 0x3000, 0x10, 3, 1},
               {"file", 0x4000, 0x10, 4, 1},
               {"object", 0x5000, 0, 1, 1}});
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "counts through section 0" : "counts in the header");
        b.escape_counts = escape;
        Bytes f = b.build();
        auto o = elf::Object::parse(view(f));
        ASSERT_TRUE(o.is_some());
        struct Case {
            u64 address;
            const char* name;  // nullptr: none
        } cases[] = {{0xFFF, "below"},   {0x1000, "func"},   {0x1010, "func"},   {0x1011, nullptr},
                     {0xEFF, nullptr},   {0x2000, nullptr},  {0x3005, nullptr},  {0x4000, nullptr},
                     {0x5000, "object"}, {0x5001, nullptr}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.address);
            auto name = o->search_symtab(c.address);
            ASSERT_EQ(name.is_some(), c.name != nullptr);
            if (c.name) EXPECT_EQ(text(*name), c.name);
        }
        Stash stash;
        auto t = o->section(stash, ".text");
        ASSERT_TRUE(t.is_some());
        EXPECT_EQ(t->len, 16u);
    }
}

TEST(ElfObject, TheDynamicTableStandsInForAMissingOrEmptyFullOne) {
    for (bool empty_symtab : {false, true}) {
        SCOPED_TRACE(empty_symtab ? "empty .symtab" : "no .symtab");
        Builder b;
        if (empty_symtab) b.sections.push_back({".symtab", elf::sht::SYMTAB, 0, {}, 0, 8});
        b.symbols({{"dynamic", 0x100, 8, 2, 1}}, elf::sht::DYNSYM);
        Bytes f = b.build();
        auto o = elf::Object::parse(view(f));
        ASSERT_TRUE(o.is_some());
        auto n = o->search_symtab(0x104);
        ASSERT_TRUE(n.is_some());
        EXPECT_EQ(text(*n), "dynamic");
    }
}

TEST(ElfObject, CompressedSectionsInflateOnlyWhenExact) {
    Bytes info{'d', 'w', 'a', 'r', 'f', '!'};
    Builder b;
    b.sections.push_back({".debug_info", 1, elf::shf::COMPRESSED, compressed_section(info, 1, info.size())});
    b.sections.push_back({".debug_line", 1, elf::shf::COMPRESSED, compressed_section(info, 1, info.size() + 1)});
    b.sections.push_back({".debug_str", 1, elf::shf::COMPRESSED, compressed_section(info, 2, info.size())});
    // The older GNU form has no section flag: the name starts with .zdebug and the contents with
    // "ZLIB" and an eight-byte big-endian size.
    Bytes z{'Z', 'L', 'I', 'B', 0, 0, 0, 0, 0, 0, 0, u8(info.size())};
    Bytes zs = stored_zlib(info);
    z.insert(z.end(), zs.begin(), zs.end());
    b.sections.push_back({".zdebug_frame", 1, 0, z});
    b.sections.push_back({".ztext", 1, 0, z});
    Bytes f = b.build();
    auto o = elf::Object::parse(view(f));
    ASSERT_TRUE(o.is_some());
    Stash stash;
    auto inflated = o->section(stash, ".debug_info");
    ASSERT_TRUE(inflated.is_some());
    EXPECT_EQ(text(*inflated), "dwarf!");
    EXPECT_TRUE(o->section(stash, ".debug_line").is_none());  // one byte more than the stream
    EXPECT_TRUE(o->section(stash, ".debug_str").is_none());   // not zlib
    EXPECT_TRUE(o->section(stash, ".debug_loc").is_none());   // a size no stream of this length can fill
    EXPECT_EQ(stash.buffers.len(), 2u);                       // and nothing was allocated for it
    auto frame = o->section(stash, ".debug_frame");
    ASSERT_TRUE(frame.is_some());
    EXPECT_EQ(text(*frame), "dwarf!");
    EXPECT_TRUE(o->section(stash, ".text").is_none());  // no compressed form looked for
}

TEST(ElfObject, TheBuildIdIsTheFirstGnuBuildIdNote) {
    Builder b;
    // Comes first with another type, so the search has to step over its 18 bytes and their padding
    // to reach the id at offset 20.
    Bytes other = gnu_note({9, 9}, 1);
    Bytes id = gnu_note({0x00, 0x01, 0xAB});
    Bytes notes = other;
    notes.insert(notes.end(), id.begin(), id.end());
    b.sections.push_back({".note.gnu.build-id", elf::sht::NOTE, 0, notes, 0, 4});
    Bytes f = b.build();
    auto o = elf::Object::parse(view(f));
    ASSERT_TRUE(o.is_some());
    auto got = o->build_id();
    ASSERT_TRUE(got.is_some());
    EXPECT_EQ(Bytes(got->ptr, got->ptr + got->len), (Bytes{0x00, 0x01, 0xAB}));
    // A note section of an alignment other than 0, 1, 2, 4 or 8 is skipped.
    b.sections[0].align = 16;
    Bytes g = b.build();
    EXPECT_TRUE(elf::Object::parse(view(g))->build_id().is_none());
}

void marker_function() { asm volatile(""); }

// A nonzero return stops the walk after the first object, which is the main program.
int first_object(dl_phdr_info* info, size_t, void* bias) {
    *static_cast<u64*>(bias) = info->dlpi_addr;
    return 1;
}

// The test program's own file, as the symbolizer will read it.
TEST(ElfObject, NamesAFunctionOfThisProgram) {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto o = elf::Object::parse(view(f));
    ASSERT_TRUE(o.is_some());
    u64 bias = 0;
    dl_iterate_phdr(first_object, &bias);
    // Symbol values are relative to the load bias: a function at 0x555555555140 in a program
    // loaded at 0x555555554000 has value 0x1140. The name found is the mangled one, hence the
    // substring check.
    auto name = o->search_symtab(reinterpret_cast<u64>(&marker_function) - bias);
    ASSERT_TRUE(name.is_some());
    EXPECT_NE(text(*name).find("marker_function"), std::string::npos);
    Stash stash;
    EXPECT_TRUE(o->section(stash, ".text").is_some());
}

// Truncated and bit-flipped files never make a read outside the bytes (the
// sanitizer build checks) and never crash or hang.
TEST(ElfObject, CorruptFilesAreHandledSafely) {
    Builder b;
    b.sections.push_back({".text", 1, 6, Bytes(32, 0x90)});
    b.sections.push_back({".debug_info", 1, elf::shf::COMPRESSED, compressed_section({1, 2, 3, 4}, 1, 4)});
    b.sections.push_back({".note", elf::sht::NOTE, 0, gnu_note({1, 2, 3, 4}), 0, 4});
    b.symbols({{"a", 0x10, 4, 2, 1}, {"b", 0x20, 4, 1, 1}});
    const Bytes good = b.build();
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937_64 rng(11);
    for (int round = 0; round < 4000; round++) {
        Bytes f = good;
        if (round % 3 == 0) f.resize(rng() % f.size());
        // The bound is drawn again before each pass; between one and six bits are flipped.
        for (int k = 0; k < 1 + int(rng() % 6); k++)
            if (!f.empty()) f[rng() % f.size()] ^= u8(1u << (rng() % 8));
        auto o = elf::Object::parse(view(f));
        if (o.is_none()) continue;
        Stash stash;
        for (const char* s : {".text", ".debug_info", ".debug_line", ".note", ".shstrtab"})
            o->section(stash, core::Str(s, __builtin_strlen(s)));
        // Zero, the start of "a", the inside of "b", and the highest address, where sums of
        // address and size are most likely to wrap.
        for (u64 a : {u64(0), u64(0x10), u64(0x22), ~u64(0)}) o->search_symtab(a);
        o->build_id();
    }
}

}  // namespace
