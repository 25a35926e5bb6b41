// The frames the LLVM symbolizer gives for addresses of a file, innermost
// first: the oracle of the address-to-line tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace llvm_oracle {

struct Location {
    std::string name, place;  // place: "file:line:column"
};

inline bool available() { return std::system("llvm-symbolizer --version >/dev/null 2>&1") == 0; }

// One list of frames per address, in the order given; empty when the tool
// could not be run.
inline std::vector<std::vector<Location>> frames(const std::string& path, const std::vector<u64>& addrs) {
    std::string list = path + ".addresses";
    FILE* f = std::fopen(list.c_str(), "w");
    if (!f) return {};
    for (u64 a : addrs) std::fprintf(f, "0x%llx\n", static_cast<unsigned long long>(a));
    std::fclose(f);
    std::string cmd = "llvm-symbolizer --obj='" + path + "' --no-demangle --inlining --functions=linkage < '" + list +
                      "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    char line[4096];
    std::vector<std::string> lines;
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    pclose(p);
    std::remove(list.c_str());
    std::vector<std::vector<Location>> out;
    std::vector<Location> cur;
    for (usize i = 0; i < lines.size();) {
        if (lines[i].empty()) {
            out.push_back(cur);
            cur.clear();
            i++;
            continue;
        }
        if (i + 1 >= lines.size()) break;
        cur.push_back({lines[i], lines[i + 1]});
        i += 2;
    }
    return out;
}

}  // namespace llvm_oracle
