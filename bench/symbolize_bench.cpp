// Symbolizing a backtrace of 20 frames in a generated -O2 -g program of
// 3,000 functions: the first backtrace (mapping the file, parsing it and
// building the DWARF context, then the lookups) against addr2line -f -i on
// the same addresses, and later backtraces, with the parsed mapping
// cached, per frame. The answers are checked against addr2line's first.
#include <vesk/backtrace_kelm/symbolize/dwarf.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "symbolize_fixture.hpp"

namespace dw = vesk::backtrace_kelm::symbolize::dwarf;
namespace di = vesk::backtrace_kelm::debuginfo;
namespace elf = vesk::backtrace_kelm::symbolize::dwarf::elf;

namespace {

using symbolize_fixture::FRAMES;

// The fixture is built once, on first use: it compiles the generated program, picks the addresses,
// and compares the library's frames with addr2line's. A failure is kept as text in `error`, and
// the benchmarks check it first and skip instead of timing wrong answers. The first-backtrace
// cases start from the file on disk in each iteration, while the cached one makes its Mapping
// before the loop and times lookups alone.
struct Fixture {
    std::string path, error;
    std::vector<u64> addrs;
    std::string addr_list;  // " 0x..." per address
};

// The slice carries a length and need not end in a zero byte, so the string is built from both.
std::string text(core::Slice<u8> b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }

// Returns no lines when the command can't be started, which the comparison in fixture() then
// reports as a difference if the library found frames.
std::vector<std::string> run_lines(const std::string& cmd) {
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return lines;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    pclose(p);
    return lines;
}

// addr2line's answer without its discriminators: "name file:line" per
// frame, innermost first, all addresses in a row.
std::vector<std::string> addr2line(const Fixture& f) {
    // -f adds a line with the function name before each file:line, and -i adds such a pair for
    // each inlined level, so the output is read two lines at a time.
    std::vector<std::string> lines = run_lines("addr2line -f -i -e '" + f.path + "'" + f.addr_list);
    std::vector<std::string> out;
    for (usize i = 0; i + 1 < lines.size(); i += 2) {
        std::string place = lines[i + 1];
        // "p.c:12 (discriminator 3)" is cut to "p.c:12", as the library's side prints no
        // discriminator.
        usize d = place.find(" (discriminator");
        if (d != std::string::npos) place.resize(d);
        out.push_back(lines[i] + " " + place);
    }
    return out;
}

std::vector<std::string> ours(dw::Mapping& m, const Fixture& f) {
    std::vector<std::string> out;
    for (u64 a : f.addrs) {
        alloc::vec::Vec<di::Frame> frames;
        m.context.frames_at(m.stash, a, frames);
        for (usize k = 0; k < frames.len(); k++) {
            const di::Frame& fr = frames.as_slice()[k];
            std::string file = fr.has_file ? std::string(reinterpret_cast<const char*>(fr.file.ptr), fr.file.len) : "??";
            out.push_back((fr.has_name ? text(fr.name) : "??") + " " + file + ":" + std::to_string(fr.line));
        }
    }
    return out;
}

const Fixture& fixture() {
    // A function-local static runs the set-up once, and later callers get the same object, failed
    // or not.
    static Fixture f = [] {
        Fixture x;
        auto fail = [&](const char* why) {
            x.error = why;
            return x;
        };
        // mkdtemp replaces the X's in place, so the array must be writable and holds the real path
        // afterwards.
        char tmpl[] = "/tmp/kelm-symbolize-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return fail("no temporary directory");
        std::string dir = tmpl;
        std::ofstream(dir + "/p.c") << symbolize_fixture::source();
        x.path = dir + "/p";
        if (std::system(("cd '" + dir + "' && gcc -O2 -g p.c -o p").c_str()) != 0) return fail("gcc failed");
        std::ifstream in(x.path, std::ios::binary);
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The object is parsed from `bytes`, which lives until the lambda returns; what is kept
        // from it are plain numbers.
        auto o = elf::Object::parse({bytes.data(), bytes.size()});
        if (o.is_none()) return fail("no ELF file");
        x.addrs = symbolize_fixture::frames(*o, x.error);
        if (!x.error.empty()) return x;
        for (u64 a : x.addrs) {
            char buf[24];
            // The leading space lets the list be appended straight to the command. The longest
            // entry, a space, 0x, 16 digits and the terminator, takes 20 of the 24 bytes.
            std::snprintf(buf, sizeof buf, " 0x%llx", static_cast<unsigned long long>(a));
            x.addr_list += buf;
        }
        auto m = dw::Mapping::new_(vesk::path::Path::from_str(x.path.c_str()));
        if (m.is_none()) return fail("no mapping");
        std::vector<std::string> a = ours(*m, x), b = addr2line(x);
        // The loop runs to the longer list, so a missing or extra frame counts too: with 40 lines
        // against 41, index 40 is reported with "(none)" on the short side.
        for (usize i = 0; i < a.size() || i < b.size(); i++)
            if (i >= a.size() || i >= b.size() || a[i] != b[i]) {
                x.error = "the answers differ from addr2line's: " + (i < a.size() ? a[i] : "(none)") + " against " +
                          (i < b.size() ? b[i] : "(none)");
                break;
            }
        return x;
    }();
    return f;
}

void BM_FirstBacktrace_Ours(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    for (auto _ : state) {
        // A new Mapping per iteration keeps parsed data from being carried over; its destruction
        // is timed as well.
        auto m = dw::Mapping::new_(vesk::path::Path::from_str(f.path.c_str()));
        for (u64 a : f.addrs) {
            alloc::vec::Vec<di::Frame> frames;
            m->context.frames_at(m->stash, a, frames);
            benchmark::DoNotOptimize(frames.len());
        }
    }
}
BENCHMARK(BM_FirstBacktrace_Ours)->Unit(benchmark::kMillisecond);

void BM_FirstBacktrace_Addr2line(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    // The time includes starting the shell and addr2line and reading the text back.
    for (auto _ : state) benchmark::DoNotOptimize(addr2line(f).size());
}
BENCHMARK(BM_FirstBacktrace_Addr2line)->Unit(benchmark::kMillisecond);

void BM_CachedBacktrace_PerFrame(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    // Made before the loop, so opening and parsing the file stay out of the timing.
    auto m = dw::Mapping::new_(vesk::path::Path::from_str(f.path.c_str()));
    for (auto _ : state)
        for (u64 a : f.addrs) {
            alloc::vec::Vec<di::Frame> frames;
            m->context.frames_at(m->stash, a, frames);
            benchmark::DoNotOptimize(frames.len());
        }
    // An item is one address, however many inlined levels it yields. A fixture without an error
    // holds exactly FRAMES addresses.
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES);
}
BENCHMARK(BM_CachedBacktrace_PerFrame);

}  // namespace
