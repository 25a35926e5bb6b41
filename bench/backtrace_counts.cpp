// The instruction-count harness of the backtrace benchmarks, for targets
// without timers worth trusting (ppc64le under the emulator): it runs each
// measured region once between two marker system calls, close(-1000 - id)
// before and close(-1000) after, and scripts/bench-counts.sh counts the
// instructions the emulator logs between them (on the host, callgrind counts
// the region functions instead). Regions, by id:
//   1 empty    nothing: the cost of the markers themselves
//   2 first    the first symbolized backtrace of the fixture's 20 frames:
//              mapping the file, parsing it, building the DWARF context and
//              the lookups (symbolize_fixture.hpp)
//   3 cached   N more backtraces of the same frames on that mapping
//   4 inflate  the library's inflater over the zlib-compressed .debug_info
//              of a copy of the fixture
//   5 zlib     the zlib library's uncompress over the same stream (when the
//              build has zlib)
//
// Usage: backtrace_counts source              the fixture's C source
//        backtrace_counts calibrate N         region 1 is a loop of N
//                                             iterations of a known length
//        backtrace_counts run PROGRAM COMPRESSED N
// "run" prints the addresses, the section's sizes and, after the regions,
// the frames found ("frame NAME FILE:LINE", innermost first), for checking
// against addr2line.
#include <vesk/backtrace_kelm/inflate.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf.hpp>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef KELM_COUNTS_ZLIB
#include <zlib.h>
#endif

#include "symbolize_fixture.hpp"

namespace dw = vesk::backtrace_kelm::symbolize::dwarf;
namespace di = vesk::backtrace_kelm::debuginfo;
namespace elf = vesk::backtrace_kelm::symbolize::dwarf::elf;

namespace regions {

enum Id : long { END = 0, EMPTY = 1, FIRST = 2, CACHED = 3, INFLATE = 4, ZLIB = 5 };

// A system call nothing else makes: it fails with EBADF and the emulator's
// system-call log shows its argument.
void mark(Id id) { syscall(SYS_close, -1000L - long(id)); }

__attribute__((noinline)) void empty() { __asm__ volatile("" ::: "memory"); }

__attribute__((noinline)) void loop(long n) {
#if defined(__powerpc64__)
    // Two instructions per iteration.
    long x = 0;
    __asm__ volatile("mtctr %1\n1: addi %0,%0,1\n bdnz 1b" : "+r"(x) : "r"(n) : "ctr");
#elif defined(__x86_64__)
    // Three instructions per iteration.
    long x = 0;
    __asm__ volatile("1: add $1,%0\n dec %1\n jnz 1b" : "+r"(x), "+r"(n) : : "cc");
#else
#error "no calibration loop for this architecture"
#endif
}

__attribute__((noinline)) void first(const char* path, const std::vector<u64>& addrs,
                                     core::option::Option<dw::Mapping>& out) {
    out = dw::Mapping::new_(vesk::path::Path::from_str(path));
    if (out.is_none()) return;
    for (u64 a : addrs) {
        alloc::vec::Vec<di::Frame> frames;
        out->context.frames_at(out->stash, a, frames);
        __asm__ volatile("" : : "r"(frames.len()) : "memory");
    }
}

__attribute__((noinline)) void cached(dw::Mapping& m, const std::vector<u64>& addrs, long n) {
    for (long i = 0; i < n; i++)
        for (u64 a : addrs) {
            alloc::vec::Vec<di::Frame> frames;
            m.context.frames_at(m.stash, a, frames);
            __asm__ volatile("" : : "r"(frames.len()) : "memory");
        }
}

__attribute__((noinline)) bool inflate(const std::vector<u8>& in, std::vector<u8>& out) {
    return vesk::backtrace_kelm::inflate::zlib_exact(in.data(), in.size(), out.data(), out.size());
}

#ifdef KELM_COUNTS_ZLIB
__attribute__((noinline)) bool zlib(const std::vector<u8>& in, std::vector<u8>& out) {
    uLongf len = out.size();
    return uncompress(out.data(), &len, in.data(), in.size()) == Z_OK && len == out.size();
}
#endif

}  // namespace regions

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "backtrace_counts: %s\n", why.c_str());
    std::exit(1);
}

std::vector<u8> read_file(const char* path) {
    std::vector<u8> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) fail(std::string("cannot open ") + path);
    u8 buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

u64 le(const u8* p, int n) {
    u64 v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

// The zlib stream of the file's compressed .debug_info and its announced
// size (the ELF compression header: type, reserved, size, alignment).
std::vector<u8> compressed_debug_info(const std::vector<u8>& file, usize& size) {
    auto o = elf::Object::parse({file.data(), file.size()});
    if (o.is_none()) fail("the compressed copy is no ELF file");
    auto h = o->find_section(core::Str(".debug_info"));
    if (h.is_none() || !(h->sh_flags & elf::shf::COMPRESSED)) fail("no compressed .debug_info");
    auto c = o->contents(*h);
    if (c.is_none() || c->len < 24 || le(c->ptr, 4) != 1) fail("no zlib-compressed .debug_info");
    size = usize(le(c->ptr + 8, 8));
    return std::vector<u8>(c->ptr + 24, c->ptr + c->len);
}

std::string text(core::Slice<u8> b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }

int run(const char* program, const char* compressed, long n) {
    std::vector<u8> bytes = read_file(program);
    std::vector<u64> addrs;
    {
        auto o = elf::Object::parse({bytes.data(), bytes.size()});
        if (o.is_none()) fail("the program is no ELF file");
        std::string error;
        addrs = symbolize_fixture::frames(*o, error);
        if (!error.empty()) fail(error);
    }
    std::printf("addresses");
    for (u64 a : addrs) std::printf(" 0x%llx", static_cast<unsigned long long>(a));
    std::printf("\n");
    usize size = 0;
    std::vector<u8> packed = compressed_debug_info(read_file(compressed), size);
    std::printf("section .debug_info %zu %zu\n", packed.size(), size);
    std::vector<u8> ours(size), theirs(size);
    std::fflush(stdout);

    core::option::Option<dw::Mapping> m;
    regions::mark(regions::EMPTY);
    regions::empty();
    regions::mark(regions::END);
    regions::mark(regions::FIRST);
    regions::first(program, addrs, m);
    regions::mark(regions::END);
    if (m.is_none()) fail("no mapping of the program");
    regions::mark(regions::CACHED);
    regions::cached(*m, addrs, n);
    regions::mark(regions::END);
    regions::mark(regions::INFLATE);
    bool inflated = regions::inflate(packed, ours);
    regions::mark(regions::END);
    if (!inflated) fail("the inflater refused the section");
#ifdef KELM_COUNTS_ZLIB
    regions::mark(regions::ZLIB);
    bool unpacked = regions::zlib(packed, theirs);
    regions::mark(regions::END);
    if (!unpacked || ours != theirs) fail("the inflater's output differs from zlib's");
    std::printf("zlib agrees\n");
#endif

    for (u64 a : addrs) {
        alloc::vec::Vec<di::Frame> frames;
        m->context.frames_at(m->stash, a, frames);
        for (usize k = 0; k < frames.len(); k++) {
            const di::Frame& fr = frames.as_slice()[k];
            std::string file = fr.has_file ? std::string(reinterpret_cast<const char*>(fr.file.ptr), fr.file.len) : "??";
            std::printf("frame %s %s:%u\n", fr.has_name ? text(fr.name).c_str() : "??", file.c_str(),
                        unsigned(fr.line));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "source" && argc == 2) {
        std::fputs(symbolize_fixture::source().c_str(), stdout);
        return 0;
    }
    if (mode == "calibrate" && argc == 3) {
        long n = std::atol(argv[2]);
        if (n < 1) fail("the loop needs at least one iteration");
        regions::mark(regions::EMPTY);
        regions::loop(n);
        regions::mark(regions::END);
        return 0;
    }
    if (mode == "run" && argc == 5) return run(argv[2], argv[3], std::atol(argv[4]));
    std::fprintf(stderr, "usage: backtrace_counts source | calibrate N | run PROGRAM COMPRESSED N\n");
    return 2;
}
