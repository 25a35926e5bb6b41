#include <vesk/backtrace_kelm/debuginfo/context.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf/elf.hpp>

#include <gtest/gtest.h>

#include "../llvm_oracle.hpp"

#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace di = vesk::backtrace_kelm::debuginfo;
namespace elf = vesk::backtrace_kelm::symbolize::dwarf::elf;
using vesk::backtrace_kelm::symbolize::dwarf::stash::Stash;

namespace {

// The library's own file: built with debug information on every target.
std::string library_path() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&elf::decompress_zlib), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

std::vector<u8> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

di::Sections sections_of(const elf::Object& o, Stash& stash) {
    auto s = [&](const char* n) {
        auto b = o.section(stash, core::Str(n, __builtin_strlen(n)));
        return b.is_some() ? *b : di::Bytes{nullptr, 0};
    };
    return {s(".debug_abbrev"), s(".debug_addr"),       s(".debug_aranges"), s(".debug_info"),
            s(".debug_line"),   s(".debug_line_str"),   s(".debug_macinfo"), s(".debug_macro"),
            s(".debug_str"),    s(".debug_str_offsets"), s(".debug_types"),  s(".debug_loc"),
            s(".debug_loclists"), s(".debug_ranges"),   s(".debug_rnglists")};
}

using llvm_oracle::Location;

std::string place(const di::Frame& f) {
    std::string file = f.has_file ? std::string(reinterpret_cast<const char*>(f.file.ptr), f.file.len) : "??";
    return file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
}

// Against the LLVM tools over functions spread through the library: every
// frame's place, and every inlined frame's name (for the outermost frame
// those tools prefer the symbol table's name, which the symbolizer looks
// up separately).
TEST(DebugInfoContext, FramesAgreeWithTheLlvmSymbolizer) {
    if (!llvm_oracle::available()) GTEST_SKIP() << "llvm-symbolizer not installed";
    std::string path = library_path();
    ASSERT_FALSE(path.empty());
    std::vector<u8> file = read_file(path);
    auto o = elf::Object::parse({file.data(), file.size()});
    ASSERT_TRUE(o.is_some());
    Stash stash;
    auto ctx = di::Context::new_(sections_of(*o, stash));
    ASSERT_TRUE(ctx.is_some());
    // Addresses inside the functions of the text section.
    auto text = o->find_section(core::Str(".text"));
    ASSERT_TRUE(text.is_some());
    std::vector<u64> addrs;
    const elf::ParsedSym* syms = o->syms.as_slice().ptr;
    for (usize i = 0; i < o->syms.len(); i += 7) {
        u64 a = syms[i].address + (i % 3) * (syms[i].size / 4);
        if (syms[i].size > 16 && a >= text->sh_addr && a < text->sh_addr + text->sh_size) addrs.push_back(a);
    }
    ASSERT_GT(addrs.size(), 100u);
    auto expected = llvm_oracle::frames(path, addrs);
    ASSERT_EQ(expected.size(), addrs.size());
    usize inlined = 0;
    for (usize i = 0; i < addrs.size(); i++) {
        SCOPED_TRACE(testing::Message() << "address 0x" << std::hex << addrs[i]);
        alloc::vec::Vec<di::Frame> frames;
        bool found = ctx->find_frames(addrs[i], frames);
        const auto& want = expected[i];
        if (want.size() == 1 && want[0].name == "??") {
            EXPECT_FALSE(found && frames.len() && frames.as_slice()[0].has_name);
            continue;
        }
        ASSERT_EQ(frames.len(), want.size());
        inlined += want.size() - 1;
        for (usize k = 0; k < want.size(); k++) {
            const di::Frame& f = frames.as_slice()[k];
            // Code without a line row (line 0) is placed in its function's
            // declaring file, which the LLVM tools print without its
            // directory: there only the file's own name is compared.
            if (f.line == 0 && want[k].place.size() > 4 &&
                want[k].place.compare(want[k].place.size() - 4, 4, ":0:0") == 0) {
                std::string got = place(f);
                EXPECT_EQ(got.substr(got.rfind('/') + 1), want[k].place) << "frame " << k;
            } else {
                EXPECT_EQ(place(f), want[k].place) << "frame " << k;
            }
            if (k + 1 < want.size())
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.name.ptr), f.name.len), want[k].name)
                    << "frame " << k;
        }
    }
    EXPECT_GT(inlined, 10u);  // the library's optimised code has inlined calls
}

// A unit whose entry names no code ranges is found through the
// address-range section.
TEST(DebugInfoContext, UnitsWithoutRangesAreFoundThroughTheAddressRangeSection) {
    auto put = [](std::vector<u8>& v, u64 x, int n) {
        for (int i = 0; i < n; i++) v.push_back(u8(x >> (8 * i)));
    };
    // 1: a compilation unit with only a name; 2: a subprogram at
    // [0x1000, 0x1040).
    std::vector<u8> abbrev = {1, 0x11, 1, 0x03, 0x08, 0, 0, 2, 0x2e, 0, 0x03, 0x08, 0x11, 0x01, 0x12, 0x06, 0, 0, 0};
    std::vector<u8> body;
    put(body, 4, 2);  // version
    put(body, 0, 4);  // abbreviation offset
    put(body, 8, 1);  // address size
    body.insert(body.end(), {1, 'c', 'u', 0, 2, 'f', 'n', 0});
    put(body, 0x1000, 8);
    put(body, 0x40, 4);
    body.push_back(0);
    std::vector<u8> info;
    put(info, body.size(), 4);
    info.insert(info.end(), body.begin(), body.end());
    std::vector<u8> aranges;
    put(aranges, 2 + 4 + 1 + 1 + 4 + 32, 4);
    put(aranges, 2, 2);  // version
    put(aranges, 0, 4);  // the unit's offset
    put(aranges, 8, 1);
    put(aranges, 0, 1);
    put(aranges, 0, 4);  // padding to the pairs' alignment
    put(aranges, 0x1000, 8);
    put(aranges, 0x40, 8);
    put(aranges, 0, 8);  // the end pair
    put(aranges, 0, 8);
    for (bool with_aranges : {true, false}) {
        SCOPED_TRACE(with_aranges ? "with aranges" : "without");
        di::Sections s{};
        s.debug_abbrev = {abbrev.data(), abbrev.size()};
        s.debug_info = {info.data(), info.size()};
        if (with_aranges) s.debug_aranges = {aranges.data(), aranges.size()};
        auto ctx = di::Context::new_(s);
        ASSERT_TRUE(ctx.is_some());
        alloc::vec::Vec<di::Frame> frames;
        EXPECT_EQ(ctx->find_frames(0x1010, frames), with_aranges);
        if (!with_aranges) continue;
        ASSERT_EQ(frames.len(), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(frames.as_slice()[0].name.ptr), frames.as_slice()[0].name.len),
                  "fn");
        EXPECT_FALSE(frames.as_slice()[0].has_file);
        alloc::vec::Vec<di::Frame> outside;
        EXPECT_FALSE(ctx->find_frames(0x1040, outside));
    }
}

// Corrupted debug sections never make the reader leave the bytes (the
// sanitizer build checks), crash or hang.
TEST(DebugInfoContext, CorruptSectionsAreHandledSafely) {
    std::string path = library_path();
    std::vector<u8> file = read_file(path);
    auto o = elf::Object::parse({file.data(), file.size()});
    ASSERT_TRUE(o.is_some());
    Stash stash;
    di::Sections good = sections_of(*o, stash);
    std::vector<u64> addrs;
    for (usize i = 0; i < o->syms.len(); i += 97) addrs.push_back(o->syms.as_slice().ptr[i].address + 4);
    std::mt19937_64 rng(5);
    // Mutate a window at the start of each section: unit headers, the first
    // abbreviations and the first line-program header live there.
    std::vector<u8> info(good.debug_info.ptr, good.debug_info.ptr + std::min<usize>(good.debug_info.len, 1 << 16));
    std::vector<u8> abbrev(good.debug_abbrev.ptr, good.debug_abbrev.ptr + std::min<usize>(good.debug_abbrev.len, 4096));
    std::vector<u8> line(good.debug_line.ptr, good.debug_line.ptr + std::min<usize>(good.debug_line.len, 1 << 16));
    for (int round = 0; round < 300; round++) {
        std::vector<u8> i2 = info, a2 = abbrev, l2 = line;
        for (std::vector<u8>* v : {&i2, &a2, &l2})
            for (int k = 0; k < 8; k++)
                if (!v->empty()) (*v)[rng() % std::min<usize>(v->size(), 512)] ^= u8(1u << (rng() % 8));
        di::Sections s = good;
        s.debug_info = {i2.data(), i2.size()};
        s.debug_abbrev = {a2.data(), a2.size()};
        s.debug_line = {l2.data(), l2.size()};
        auto ctx = di::Context::new_(s);
        if (ctx.is_none()) continue;
        for (u64 a : addrs) {
            alloc::vec::Vec<di::Frame> frames;
            ctx->find_frames(a, frames);
        }
    }
}

}  // namespace
