// Generated fixtures: small C and C++ programs with three levels of inlined
// calls, built at test time with the machine's compilers into every shape
// the symbolizer reads (DWARF 4 and 5, compressed sections, split units in
// .dwo files and in packages, a dwz supplementary file, stripped programs
// with a debug link or a build-id debug file). For about a thousand
// addresses of each, the frames of a Mapping (names, files, lines and
// columns of every inlined level) must equal the LLVM symbolizer's on the
// unprocessed program.
#include <vesk/backtrace_kelm/symbolize/dwarf.hpp>

#include <gtest/gtest.h>

#include "../llvm_oracle.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace dw = vesk::backtrace_kelm::symbolize::dwarf;
namespace di = vesk::backtrace_kelm::debuginfo;
namespace elf = vesk::backtrace_kelm::symbolize::dwarf::elf;

namespace {

#if defined(__powerpc64__)
constexpr const char* DWP_TOOL = "powerpc64le-linux-gnu-dwp";
constexpr const char* TOOLS =
    "CC=powerpc64le-linux-gnu-gcc CXX=powerpc64le-linux-gnu-g++ OBJCOPY=powerpc64le-linux-gnu-objcopy "
    "DWP=powerpc64le-linux-gnu-dwp CLANG='clang --target=powerpc64le-linux-gnu' "
    "CLANGXX='clang++ --target=powerpc64le-linux-gnu'";
#else
constexpr const char* DWP_TOOL = "dwp";
constexpr const char* TOOLS = "CC=gcc CXX=g++ OBJCOPY=objcopy DWP=dwp CLANG=clang CLANGXX=clang++";
#endif

// Shell functions of the build scripts: `objs COMPILER COMPILER++ FLAGS`
// compiles the four sources one by one (split units need that), `prog OUT
// [LINKFLAGS]` links them.
constexpr const char* PRELUDE = R"(set -e
objs() { for f in a0 a1 a2; do $1 $3 -c $f.c -o $f.o; done; $2 $3 -c w.cpp -o w.o; }
prog() { out=$1; shift; $CXX "$@" a0.o a1.o a2.o w.o -o $out; }
)";

std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

bool run(const std::string& dir, const std::string& script) {
    std::string path = dir + "/build.sh";
    std::ofstream(path) << PRELUDE << script << "\n";
    std::string cmd = "cd " + shell_quote(dir) + " && env " + TOOLS + " bash build.sh >build.log 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Sources: per C file forty noinline functions, each inlining a local
// helper that inlines `mid`, which inlines `leaf` (from a shared header, so
// that dwz finds common entries); a C++ file of templates in a namespace
// for linkage names.
void write_sources(const std::string& dir) {
    write(dir + "/common.h", R"(extern int table[8];
static inline __attribute__((always_inline)) int leaf(int x) { return x * 7 + table[x & 7]; }
static inline __attribute__((always_inline)) int mid(int x) {
    int s = 0;
    for (int j = 0; j < (x & 15); j++) s += leaf(j + x) ^ (s >> 3);
    return s;
}
int f0_39(int); int f1_39(int); int f2_39(int);
#ifdef __cplusplus
extern "C"
#endif
int cpp_entry(int);
)");
    for (int k = 0; k < 3; k++) {
        std::string s = "#include \"common.h\"\n";
        for (int i = 0; i < 40; i++) {
            std::string f = "f" + std::to_string(k) + "_" + std::to_string(i);
            std::string l = "loc" + std::to_string(k) + "_" + std::to_string(i);
            s += "static inline __attribute__((always_inline)) int " + l + "(int x) {\n    return mid(x + " +
                 std::to_string(i) + ") * " + std::to_string(i + 1) + " - leaf(x ^ " + std::to_string(i) + ");\n}\n";
            s += "__attribute__((noinline)) int " + f + "(int x) {\n    int r = " + l + "(x);\n";
            if (i > 0) s += "    if (x > 3) r += f" + std::to_string(k) + "_" + std::to_string(i - 1) + "(x - 1);\n";
            s += "    return r + mid(r);\n}\n";
        }
        if (k == 0)
            s += "int table[8] = {1, 2, 3, 4, 5, 6, 7, 8};\n"
                 "int main(int argc, char** argv) {\n    (void)argv;\n"
                 "#ifdef SECOND\n    argc += 2;\n#endif\n"
                 "    return f0_39(argc) + f1_39(argc) + f2_39(argc) + cpp_entry(argc);\n}\n";
        write(dir + "/a" + std::to_string(k) + ".c", s);
    }
    write(dir + "/w.cpp", R"(#include "common.h"
namespace ns {
template <int N>
struct W {
    __attribute__((always_inline)) static int g(int x) { return mid(x + N) * 3 + N; }
};
template <int N>
__attribute__((noinline)) int h(int x) { return W<N>::g(x) * 2 + (x > 2 ? h<N - 1>(x - 1) : 0); }
template <>
__attribute__((noinline)) int h<0>(int x) { return leaf(x); }
}  // namespace ns
// A local class's member function: its entry lies inside the enclosing
// function's, before that function's own inlined calls.
extern "C" int cpp_entry(int x) {
    struct Local {
        __attribute__((noinline)) static int twice(int v) { return v * 2 + leaf(v); }
    };
    int r = Local::twice(x) + ns::h<30>(x);
    return r + mid(r);
}
)");
}

std::vector<u8> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string text(core::Slice<u8> b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }

std::string place(const di::Frame& f) {
    std::string file = f.has_file ? std::string(reinterpret_cast<const char*>(f.file.ptr), f.file.len) : "??";
    return file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
}

// About a thousand addresses spread evenly over the functions of .text.
std::vector<u64> addresses(const elf::Object& o) {
    auto text_section = o.find_section(core::Str(".text"));
    std::vector<std::pair<u64, u64>> fns;
    u64 total = 0;
    if (text_section.is_none()) return {};
    u64 lo = text_section->sh_addr, hi = lo + text_section->sh_size;
    for (usize i = 0; i < o.syms.len(); i++) {
        const elf::ParsedSym& s = o.syms.as_slice()[i];
        if (s.size == 0 || s.address < lo || s.address + s.size > hi) continue;
        if (!fns.empty() && fns.back().first == s.address) continue;
        fns.push_back({s.address, s.size});
        total += s.size;
    }
    std::vector<u64> out;
    u64 stride = total / 1000 + 1;
    u64 skip = 0;
    for (auto [a, n] : fns) {
        for (u64 at = skip; at < n; at += stride) out.push_back(a + at);
        skip = (skip + stride - n % stride) % stride;
    }
    return out;
}

struct Variant {
    const char* name;
    const char* needs;       // tools beyond the C and C++ compilers
    const char* script;      // builds `sym` (what the symbolizer reads) and `ref` (the oracle's input)
    bool build_id_root;      // `sym` finds its debug file by build id under a private /usr/lib/debug
};

const Variant VARIANTS[] = {
    {"dwarf5", "", "objs $CC $CXX '-O2 -g -gdwarf-5'; prog sym; cp sym ref", false},
    {"dwarf4", "", "objs $CC $CXX '-O2 -g -gdwarf-4'; prog sym; cp sym ref", false},
    // Type units: in their own section (DWARF 4) and among the compilation
    // units (DWARF 5).
    {"type_units4", "", "objs $CC $CXX '-O2 -g -gdwarf-4 -fdebug-types-section'; prog sym; cp sym ref", false},
    {"type_units5", "", "objs $CC $CXX '-O2 -g -gdwarf-5 -fdebug-types-section'; prog sym; cp sym ref", false},
    {"zlib", "", "objs $CC $CXX '-O2 -g'; prog ref; $OBJCOPY --compress-debug-sections=zlib ref sym", false},
    {"zlib_gnu", "", "objs $CC $CXX '-O2 -g'; prog ref; $OBJCOPY --compress-debug-sections=zlib-gnu ref sym",
     false},
    // The oracle misreads GCC's split units, so it reads the same program
    // built without them (the test checks that the code is the same).
    {"split_dwo5", "",
     "objs $CC $CXX '-O2 -g -gdwarf-5'; prog ref; objs $CC $CXX '-O2 -g -gdwarf-5 -gsplit-dwarf'; prog sym", false},
    {"split_dwo4", "",
     "objs $CC $CXX '-O2 -g -gdwarf-4'; prog ref; objs $CC $CXX '-O2 -g -gdwarf-4 -gsplit-dwarf'; prog sym", false},
    // The package tool of binutils writes version 2 indexes (DWARF 4);
    // llvm-dwp writes version 5 indexes from clang's DWARF 5 units (it
    // does not finish on GCC's).
    {"split_dwp4", "$DWP",
     "objs $CC $CXX '-O2 -g -gdwarf-4'; prog ref; objs $CC $CXX '-O2 -g -gdwarf-4 -gsplit-dwarf'; prog sym; "
     "$DWP -e sym -o sym.dwp; rm -f *.dwo",
     false},
    {"split_dwp5", "clang llvm-dwp",
     "objs \"$CLANG\" \"$CLANGXX\" '-O2 -g -gdwarf-5'; prog ref; "
     "objs \"$CLANG\" \"$CLANGXX\" '-O2 -g -gdwarf-5 -gsplit-dwarf'; prog sym; llvm-dwp -e sym -o sym.dwp; "
     "rm -f *.dwo",
     false},
    {"dwz", "dwz",
     "objs $CC $CXX '-O2 -g'; prog ref; objs $CC $CXX '-O2 -g -DSECOND'; prog second; "
     "$OBJCOPY --only-keep-debug ref sym.debug; $OBJCOPY --only-keep-debug second second.debug; "
     "dwz -m sup.debug -M sup.debug sym.debug second.debug; "
     "$OBJCOPY --strip-all --add-gnu-debuglink=sym.debug ref sym",
     false},
    {"debuglink", "",
     "objs $CC $CXX '-O2 -g'; prog ref; $OBJCOPY --only-keep-debug ref sym.debug; "
     "$OBJCOPY --strip-all --add-gnu-debuglink=sym.debug ref sym",
     false},
    {"build_id", "",
     "objs $CC $CXX '-O2 -g'; prog ref -Wl,--build-id=sha1; $OBJCOPY --only-keep-debug ref sym.debug; "
     "$OBJCOPY --strip-all ref sym",
     true},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class Fixture : public testing::TestWithParam<Variant> {};

// Makes a private mount namespace and puts `root` over /usr/lib/debug.
bool mount_debug_root(const std::string& root) {
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount(root.c_str(), "/usr/lib/debug", nullptr, MS_BIND, nullptr) == 0;
}

std::string hex(core::Slice<u8> b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (usize i = 0; i < b.len; i++) s += {digits[b.ptr[i] >> 4], digits[b.ptr[i] & 15]};
    return s;
}

TEST_P(Fixture, FramesAgreeWithTheLlvmSymbolizer) {
    const Variant& v = GetParam();
    if (!llvm_oracle::available()) GTEST_SKIP() << "llvm-symbolizer not installed";
    std::string tools = v.needs;
    for (usize at = 0; at < tools.size();) {
        usize end = tools.find(' ', at);
        if (end == std::string::npos) end = tools.size();
        std::string t = tools.substr(at, end - at);
        if (t == "$DWP") t = DWP_TOOL;
        if (!have(t)) GTEST_SKIP() << t << " is not installed: the " << v.name << " fixture cannot be made";
        at = end + 1;
    }
    char tmpl[] = "/tmp/kelm-fixture-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    write_sources(dir);
    ASSERT_TRUE(run(dir, v.script)) << "build failed; see " << dir << "/build.log";

    if (v.build_id_root) {
        std::vector<u8> bytes = read_file(dir + "/sym");
        auto o = elf::Object::parse({bytes.data(), bytes.size()});
        ASSERT_TRUE(o.is_some());
        auto id = o->build_id();
        ASSERT_TRUE(id.is_some());
        std::string h = hex(*id);
        std::string sub = dir + "/root/.build-id/" + h.substr(0, 2);
        ASSERT_EQ(std::system(("mkdir -p '" + sub + "' && mv '" + dir + "/sym.debug' '" + sub + "/" + h.substr(2) +
                               ".debug'")
                                  .c_str()),
                  0);
        if (!mount_debug_root(dir + "/root")) GTEST_SKIP() << "no private mount namespace for a debug directory";
    }

    std::vector<u8> ref_bytes = read_file(dir + "/ref");
    auto ref = elf::Object::parse({ref_bytes.data(), ref_bytes.size()});
    ASSERT_TRUE(ref.is_some());
    std::vector<u64> addrs = addresses(*ref);
    ASSERT_GT(addrs.size(), 900u);
    auto expected = llvm_oracle::frames(dir + "/ref", addrs);
    ASSERT_EQ(expected.size(), addrs.size());

    std::string sym = dir + "/sym";
    {
        std::vector<u8> sym_bytes = read_file(sym);
        auto o = elf::Object::parse({sym_bytes.data(), sym_bytes.size()});
        ASSERT_TRUE(o.is_some());
        auto a = o->find_section(core::Str(".text")), b = ref->find_section(core::Str(".text"));
        ASSERT_TRUE(a.is_some() && b.is_some());
        auto ca = o->contents(*a), cb = ref->contents(*b);
        ASSERT_TRUE(ca.is_some() && cb.is_some());
        ASSERT_EQ(a->sh_addr, b->sh_addr);
        ASSERT_TRUE(text(*ca) == text(*cb)) << "the oracle's program has other code";
    }
    auto mapping = dw::Mapping::new_(vesk::path::Path::from_str(sym.c_str()));
    ASSERT_TRUE(mapping.is_some());

    usize inlined = 0, mismatches = 0;
    for (usize i = 0; i < addrs.size(); i++) {
        SCOPED_TRACE(testing::Message() << v.name << " address 0x" << std::hex << addrs[i]);
        alloc::vec::Vec<di::Frame> frames;
        mapping->context.frames_at(mapping->stash, addrs[i], frames);
        const auto& want = expected[i];
        // The symbol table names a frame whose entry has no name; the
        // oracle names the outermost frame from the (unstripped) symbol
        // table.
        auto symtab = ref->search_symtab(addrs[i]);
        std::string table_name = symtab.is_some() ? text(*symtab) : "";
        std::vector<std::string> got_names, got_places;
        for (usize k = 0; k < frames.len(); k++) {
            const di::Frame& f = frames.as_slice()[k];
            got_names.push_back(f.has_name ? text(f.name) : table_name);
            got_places.push_back(place(f));
        }
        // Without DWARF frames the symbolizer names the address from the
        // symbol table alone.
        if (frames.len() == 0 && symtab.is_some()) {
            got_names.push_back(table_name);
            got_places.push_back("??:0:0");
        }
        bool same = got_names.size() == want.size();
        for (usize k = 0; same && k < want.size(); k++) {
            bool outermost = k + 1 == want.size();
            same = got_places[k] == want[k].place &&
                   (got_names[k] == want[k].name || (outermost && want[k].name == table_name));
        }
        inlined += want.size() > 1 ? want.size() - 1 : 0;
        if (!same && ++mismatches <= 5) {
            std::string w, g;
            for (auto& l : want) w += "\n    " + l.name + " " + l.place;
            for (usize k = 0; k < got_names.size(); k++) g += "\n    " + got_names[k] + " " + got_places[k];
            ADD_FAILURE() << "expected" << w << "\n  got" << g;
        }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << addrs.size() << " addresses";
    EXPECT_GT(inlined, addrs.size() / 2) << "the fixture has inlined levels";
    // A failing fixture stays for a look.
    if (!HasFailure()) std::system(("rm -rf '" + dir + "'").c_str());
}

// A fresh fixture directory built by `script`; empty when the build failed.
std::string build(const char* script) {
    char tmpl[] = "/tmp/kelm-fixture-XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    std::string dir = tmpl;
    write_sources(dir);
    return run(dir, script) ? dir : std::string();
}

// The named sections of an object; absent ones are empty.
di::Sections sections_of(const elf::Object& o, dw::stash::Stash& stash, const char* suffix) {
    auto s = [&](const char* n) {
        std::string name = std::string(n) + suffix;
        auto b = o.section(stash, core::Str(name.c_str(), name.size()));
        return b.is_some() ? *b : di::Bytes{nullptr, 0};
    };
    return {s(".debug_abbrev"), s(".debug_addr"),       s(".debug_aranges"), s(".debug_info"),
            s(".debug_line"),   s(".debug_line_str"),   s(".debug_macinfo"), s(".debug_macro"),
            s(".debug_str"),    s(".debug_str_offsets"), s(".debug_types"),  s(".debug_loc"),
            s(".debug_loclists"), s(".debug_ranges"),   s(".debug_rnglists")};
}

// Flips bits in the first bytes of a section, in a copy that `keep` owns.
di::Bytes mutate(di::Bytes b, std::mt19937_64& rng, std::vector<std::vector<u8>>& keep) {
    keep.emplace_back(b.ptr, b.ptr + b.len);
    std::vector<u8>& v = keep.back();
    for (int k = 0; k < 6 && !v.empty(); k++) v[rng() % std::min<usize>(v.size(), 1024)] ^= u8(1u << (rng() % 8));
    if (rng() % 8 == 0 && !v.empty()) v.resize(rng() % v.size());
    return {v.data(), v.size()};
}

TEST(FixtureFaults, AnUnreadablePackageIndexFailsTheMapping) {
    if (!have(DWP_TOOL)) GTEST_SKIP() << DWP_TOOL << " is not installed";
    std::string dir = build("objs $CC $CXX '-O2 -g -gdwarf-4 -gsplit-dwarf'; prog sym; $DWP -e sym -o sym.dwp; rm -f *.dwo");
    ASSERT_FALSE(dir.empty());
    std::string sym = dir + "/sym";
    ASSERT_TRUE(dw::Mapping::new_(vesk::path::Path::from_str(sym.c_str())).is_some());
    // Version 7 is no index version.
    std::vector<u8> dwp = read_file(sym + ".dwp");
    auto o = elf::Object::parse({dwp.data(), dwp.size()});
    ASSERT_TRUE(o.is_some());
    auto h = o->find_section(core::Str(".debug_cu_index"));
    ASSERT_TRUE(h.is_some());
    dwp[h->sh_offset] = 7;
    std::ofstream(sym + ".dwp", std::ios::binary).write(reinterpret_cast<const char*>(dwp.data()), dwp.size());
    EXPECT_TRUE(dw::Mapping::new_(vesk::path::Path::from_str(sym.c_str())).is_none());
    std::system(("rm -rf '" + dir + "'").c_str());
}

// Mutated split units and supplementary sections never make the reader
// leave the bytes (the sanitizer build checks), crash or hang.
TEST(FixtureFaults, MutatedSplitAndSupplementaryUnitsAreHandledSafely) {
    if (!have("dwz")) GTEST_SKIP() << "dwz is not installed";
    std::string dir = build(
        "objs $CC $CXX '-O2 -g'; prog ref; objs $CC $CXX '-O2 -g -DSECOND'; prog second; "
        "$OBJCOPY --only-keep-debug ref sym.debug; $OBJCOPY --only-keep-debug second second.debug; "
        "dwz -m sup.debug -M sup.debug sym.debug second.debug; "
        "objs $CC $CXX '-O2 -g -gsplit-dwarf'; prog split");
    ASSERT_FALSE(dir.empty());
    auto load = [&](const char* name, std::vector<u8>& bytes) {
        bytes = read_file(dir + "/" + name);
        return elf::Object::parse({bytes.data(), bytes.size()});
    };
    std::vector<u8> main_bytes, sup_bytes, split_bytes, dwo_bytes;
    auto main_o = load("sym.debug", main_bytes), sup_o = load("sup.debug", sup_bytes);
    auto split_o = load("split", split_bytes), dwo_o = load("a1.dwo", dwo_bytes);
    ASSERT_TRUE(main_o.is_some() && sup_o.is_some() && split_o.is_some() && dwo_o.is_some());
    dw::stash::Stash stash;
    di::Sections main = sections_of(*main_o, stash, ""), sup = sections_of(*sup_o, stash, "");
    di::Sections skeleton = sections_of(*split_o, stash, ""), dwo = sections_of(*dwo_o, stash, ".dwo");
    std::vector<u64> addrs = addresses(*split_o);
    std::mt19937_64 rng(11);
    for (int round = 0; round < 120; round++) {
        std::vector<std::vector<u8>> keep;
        keep.reserve(8);
        di::Sections s = sup;
        s.debug_info = mutate(s.debug_info, rng, keep);
        s.debug_abbrev = mutate(s.debug_abbrev, rng, keep);
        s.debug_str = mutate(s.debug_str, rng, keep);
        auto c = di::Context::new_(main, &s);
        if (c.is_some())
            for (usize i = 0; i < addrs.size(); i += 13) {
                alloc::vec::Vec<di::Frame> frames;
                c->find_frames(addrs[i], frames);
            }
        di::Sections d = dwo;
        d.debug_info = mutate(d.debug_info, rng, keep);
        d.debug_abbrev = mutate(d.debug_abbrev, rng, keep);
        d.debug_str_offsets = mutate(d.debug_str_offsets, rng, keep);
        d.debug_line = mutate(d.debug_line, rng, keep);
        auto k = di::Context::new_(skeleton);
        ASSERT_TRUE(k.is_some());
        for (usize i = 0; i < addrs.size(); i += 13) {
            alloc::vec::Vec<di::Frame> frames;
            di::SplitRequest request;
            while (k->find_frames(addrs[i], frames, &request) == di::Lookup::NeedSplit) {
                auto unit = k->split_unit(request.parent, d);
                if (unit.is_some()) k->answer_split(request.parent, alloc::rc::Rc<di::SplitUnit>::new_(unit.take_value()));
                else k->answer_split(request.parent, core::option::None);
            }
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Shapes, Fixture, testing::ValuesIn(VARIANTS),
                         [](const testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

}  // namespace
