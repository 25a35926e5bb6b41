// The program the symbolizer benchmarks look up: 3,000 functions, each
// inlining two helpers so that frames have inlined levels, compiled -O2 -g
// by the caller, and the twenty return addresses they symbolize, inside
// generated functions spread over the code. Shared by the timed benchmark
// and the instruction-count harness, so both measure the same lookups.
#pragma once

#include <vesk/backtrace_kelm/symbolize/dwarf/elf.hpp>

#include <string>
#include <vector>

namespace symbolize_fixture {

constexpr int FUNCTIONS = 3000;
constexpr int FRAMES = 20;

inline std::string source() {
    std::string s = "static inline __attribute__((always_inline)) int leaf(int x) { return x * 7 + (x >> 3); }\n"
                    "static inline __attribute__((always_inline)) int mid(int x) {\n"
                    "    int s = 0;\n    for (int j = 0; j < (x & 7); j++) s += leaf(j + x);\n    return s;\n}\n";
    for (int i = 0; i < FUNCTIONS; i++) {
        std::string n = std::to_string(i);
        s += "__attribute__((noinline)) int f" + n + "(int x) { return mid(x + " + n + ")" +
             (i ? " + (x > 2 ? f" + std::to_string(i - 1) + "(x - 1) : 0)" : std::string()) + "; }\n";
    }
    s += "int main(int argc, char** argv) { (void)argv; return f" + std::to_string(FUNCTIONS - 1) + "(argc); }\n";
    return s;
}

// The FRAMES addresses (the middle of generated functions spread evenly
// over the code section) of the compiled program, or the reason there are
// none in `error`.
inline std::vector<u64> frames(const vesk::backtrace_kelm::symbolize::dwarf::elf::Object& o, std::string& error) {
    namespace elf = vesk::backtrace_kelm::symbolize::dwarf::elf;
    std::vector<u64> addrs;
    auto code = o.find_section(core::Str(".text"));
    if (code.is_none()) {
        error = "no code section";
        return addrs;
    }
    std::vector<const elf::ParsedSym*> fns;
    for (usize i = 0; i < o.syms.len(); i++) {
        const elf::ParsedSym& s = o.syms.as_slice()[i];
        auto name = o.search_symtab(s.address);
        bool generated =
            name.is_some() && name->len > 1 && name->ptr[0] == 'f' && name->ptr[1] >= '0' && name->ptr[1] <= '9';
        if (generated && s.size > 16 && s.address >= code->sh_addr &&
            s.address + s.size <= code->sh_addr + code->sh_size)
            fns.push_back(&s);
    }
    if (fns.size() < FUNCTIONS) {
        error = "too few functions";
        return addrs;
    }
    for (int i = 0; i < FRAMES; i++) {
        const elf::ParsedSym* s = fns[usize(i) * fns.size() / FRAMES];
        addrs.push_back(s->address + s->size / 2);
    }
    return addrs;
}

}  // namespace symbolize_fixture
