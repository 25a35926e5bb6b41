/*
 * Resolves code addresses to symbols, finds DWARF packages that sit next to a file, and prints
 * symbol names that need not be valid UTF-8. The address tests go through one helper that holds
 * the backtrace lock while it resolves and copies what it is shown, so the checks run on plain
 * strings after the lock is released. The symbolizer's cache outlives each lookup, so the test of
 * its order first looks up enough objects to replace whatever earlier tests left there.
 */
#include <vesk/backtrace_kelm/symbolize/dwarf.hpp>
#include <vesk/sys/backtrace.hpp>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace dw = vesk::backtrace_kelm::symbolize::dwarf;
namespace sym = vesk::backtrace_kelm::symbolize;
using core::fmt::format_args;

namespace {

std::string text(core::Slice<u8> b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }
std::string text(core::Str s) { return std::string(reinterpret_cast<const char*>(s.ptr), s.len); }
std::string render(alloc::string::String s) { return text(s.as_str()); }

struct Seen {
    sym::Symbol::Kind kind;
    std::string name, file, debug;
    u32 line;
};

// The lambda captures nothing, so the result vector reaches it through the untyped data pointer
// passed beside it. All text is copied inside the callback, while the symbol is at hand. A missing
// name or file stays an empty string and a missing line stays 0. The guard lives until the return,
// so callers must not hold the lock themselves.
std::vector<Seen> lookup(usize return_address) {
    std::vector<Seen> out;
    auto guard = vesk::sys::backtrace::lock();
    dw::resolve(return_address, {[](void* data, const sym::Symbol& s) {
                                     auto* v = static_cast<std::vector<Seen>*>(data);
                                     Seen seen{s.kind(), "", "", "", 0};
                                     auto n = s.name();
                                     if (n.is_some()) seen.name = text(n->bytes);
                                     auto f = s.filename_raw();
                                     if (f.is_some()) seen.file = text(f->bytes);
                                     auto l = s.lineno();
                                     if (l.is_some()) seen.line = *l;
                                     seen.debug = render(alloc::fmt::format::format_inner(format_args<"{:?}">(s)));
                                     v->push_back(seen);
                                 },
                                 &out});
    return out;
}

usize address_of(const char* name) { return reinterpret_cast<usize>(dlsym(RTLD_DEFAULT, name)); }

// Must stay on one line, directly above the constant that takes its own line number minus one:
// anything put between the two makes the location test expect a wrong line. noinline keeps a
// separate body for the address to point into.
__attribute__((noinline)) int marked_function(int x) { return x * 3 + 1; }
const int MARKED_LINE = __LINE__ - 1;

TEST(Symbolizer, AFunctionOfThisProgramResolvesWithItsLocation) {
    // A return address just after the function's first instruction.
    auto seen = lookup(reinterpret_cast<usize>(&marked_function) + 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, sym::Symbol::Kind::DebugInfo);
    EXPECT_NE(seen[0].name.find("marked_function"), std::string::npos);
    EXPECT_NE(seen[0].file.find("dwarf_test.cpp"), std::string::npos) << seen[0].file;
    EXPECT_EQ(seen[0].line, u32(MARKED_LINE));
    // rfind with position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(seen[0].debug.rfind("Symbol { name: ", 0), 0u) << seen[0].debug;
    EXPECT_NE(seen[0].debug.find(", lineno: " + std::to_string(MARKED_LINE) + " }"), std::string::npos) << seen[0].debug;
}

TEST(Symbolizer, AnObjectWithoutDebugInformationNamesFromItsSymbolTable) {
    // The unwinder's library is installed without its debug information.
    auto seen = lookup(address_of("_Unwind_GetIP") + 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, sym::Symbol::Kind::SymbolTable);
    EXPECT_EQ(seen[0].name, "_Unwind_GetIP");
    // This symbol has neither a file nor a line, and the Debug form leaves those fields out
    // instead of printing them empty.
    EXPECT_EQ(seen[0].debug, "Symbol { name: \"_Unwind_GetIP\" }");
}

TEST(Symbolizer, NothingContainsAddressZero) { EXPECT_TRUE(lookup(0).empty()); }

TEST(Symbolizer, TheFourMostRecentObjectsStayParsed) {
    usize addrs[] = {reinterpret_cast<usize>(&marked_function), address_of("_Unwind_GetIP"), address_of("sin"),
                     address_of("printf"), reinterpret_cast<usize>(&dw::resolve)};
    // Used again after the block below, so the pointer is declared outside it while the guard
    // stays inside.
    dw::Cache* c;
    std::vector<usize> libs;
    {
        // The guard must end with this block, because lookup takes the same lock again further
        // down.
        auto guard = vesk::sys::backtrace::lock();
        c = dw::symbolizer_cache();
        for (usize a : addrs) {
            SCOPED_TRACE(testing::Message() << "address 0x" << std::hex << a);
            usize stated;
            auto lib = c->library_for_address(a, &stated);
            ASSERT_TRUE(lib.is_some());
            libs.push_back(*lib);
        }
    }
    // Compares each pair once. Two addresses in one object would share a cache entry, and the
    // orders expected below would no longer hold.
    for (usize i = 0; i < 5; i++)
        for (usize k = 0; k < i; k++) ASSERT_NE(libs[i], libs[k]) << "five distinct objects";
    // Five objects go through four places in the order 0 to 4, so object 0 is pushed out and the
    // rest stand newest first: 4, 3, 2, 1.
    for (usize a : addrs) lookup(a + 1);
    auto order = [&] {
        std::vector<usize> v;
        for (usize i = 0; i < c->count; i++) v.push_back(c->entries()[i].library);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<usize>{libs[4], libs[3], libs[2], libs[1]}));
    // Object 1 is still cached, at the back. Using it again moves it to the front and drops
    // nothing, which gives 1, 4, 3, 2.
    lookup(addrs[1] + 1);
    EXPECT_EQ(order(), (std::vector<usize>{libs[1], libs[4], libs[3], libs[2]}));
}

TEST(Mapping, ThePackageOfAFileAddsDwpToItsName) {
    char tmpl[] = "/tmp/kelm-dwp-XXXXXX";
    // mkdtemp writes the final name into tmpl itself, so dir is copied only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    // The suffix goes after the whole name and replaces no extension: lib.so.1 becomes
    // lib.so.1.dwp, not lib.so.dwp. A leading dot is treated no differently.
    struct Case {
        const char* file;
        const char* package;
    } cases[] = {{"lib.so.1", "lib.so.1.dwp"}, {"prog", "prog.dwp"}, {"a.b.c", "a.b.c.dwp"}, {".hidden", ".hidden.dwp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = dir + "/" + c.file, package = dir + "/" + c.package;
        dw::stash::Stash stash;
        // The package does not exist yet, so this is the case of a missing file.
        EXPECT_TRUE(dw::Mapping::load_dwarf_package(vesk::path::Path::from_str(file.c_str()), stash).is_none());
        // Any ELF file serves as the package here; a file that is not ELF
        // gives none but stays mapped in the stash.
        ASSERT_EQ(std::system(("cp /proc/self/exe '" + package + "'").c_str()), 0);
        EXPECT_TRUE(dw::Mapping::load_dwarf_package(vesk::path::Path::from_str(file.c_str()), stash).is_some());
        ASSERT_EQ(std::system(("echo junk > '" + package + "'").c_str()), 0);
        usize kept = stash.mappings.len();
        EXPECT_TRUE(dw::Mapping::load_dwarf_package(vesk::path::Path::from_str(file.c_str()), stash).is_none());
        EXPECT_EQ(stash.mappings.len(), kept + 1);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(SymbolName, RawNamesDisplayAsLossyText) {
    // The literals are split after \xff because a hex escape takes in every hex digit that
    // follows, and c and d are such digits. An invalid byte, or a cut-off sequence such as E2 82,
    // shows as one U+FFFD (EF BF BD). Debug quotes each valid or replaced piece on its own, while
    // a mangled name is demangled in both forms and gets no quotes.
    struct Case {
        std::string bytes, display, debug;
    } cases[] = {
        {"ab\xff" "cd", "ab\xEF\xBF\xBD" "cd", "\"ab\"\"\xEF\xBF\xBD\"\"cd\""},
        {"ab\xE2\x82", "ab\xEF\xBF\xBD", "\"ab\"\"\xEF\xBF\xBD\""},
        {"", "", ""},
        {"_ZN3foo3bar17h0123456789abcdefE", "foo::bar::h0123456789abcdef", "foo::bar::h0123456789abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto n = sym::SymbolName::new_({reinterpret_cast<const u8*>(c.bytes.data()), c.bytes.size()});
        EXPECT_EQ(render(alloc::fmt::format::format_inner(format_args<"{}">(n))), c.display);
        EXPECT_EQ(render(alloc::fmt::format::format_inner(format_args<"{:?}">(n))), c.debug);
    }
}

}  // namespace
