// Substring search: the library's Two-Way searcher against
// std::string_view::find and glibc's memmem, on English-like text and on
// periodic inputs that make naive searches quadratic.
#include <core/str/pattern.hpp>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "peers.hpp"

namespace {

// Three generators each build a haystack of about 1 MiB whose only match is at the very end, so a
// search has to get through the whole text. Three benchmark templates take a generator as a
// parameter and build the input before timing, then repeat one search for the first match. The
// generators use no varying state, so the searchers see identical bytes.
struct Input {
    std::string hay, needle;
};

// Sentences of ordinary English shuffled into 1 MiB; the needle, a phrase
// ending in a common letter, is placed at the end.
Input english() {
    const char* sentences[] = {
        "It was the best of times, it was the worst of times. ",
        "The quick brown fox jumps over the lazy dog while the cat sleeps. ",
        "Several people gathered near the old bridge to watch the boats arrive. ",
        "She explained that the report would be finished before the next meeting. ",
        "We walked along the river and talked about everything and nothing. ",
        "A journey of a thousand miles begins with a single step, they say. ",
        "Every morning he made coffee, read the newspaper and fed the birds. ",
    };
    // A fixed seed keeps the sentence order the same for each searcher and run.
    std::mt19937 rng(1);
    Input in;
    while (in.hay.size() < (1 << 20)) in.hay += sentences[rng() % (sizeof sentences / sizeof *sentences)];
    // None of the sentences contains this phrase, so the copy appended below is the first match.
    in.needle = "the weather changed overnight and the whole village came outside";
    in.hay += in.needle;
    return in;
}

// "aaaa...a" with the needle "a...ab" (64 bytes) at the very end.
Input periodic() {
    // The match starts at offset 1,048,576. A naive search compares 63 equal letters at nearly
    // each earlier start before the final b fails, about 66 million comparisons in all.
    Input in{std::string(1 << 20, 'a'), std::string(63, 'a') + "b"};
    in.hay += in.needle;
    return in;
}

// "abab..." with the needle "abab...abb".
Input periodic2() {
    Input in;
    while (in.hay.size() < (1 << 20)) in.hay += "ab";
    // The needle is 65 bytes: 32 pairs and one extra b. At an even offset in the haystack 64 bytes
    // agree before that b meets an a; at an odd offset the first byte already differs.
    for (int i = 0; i < 32; i++) in.needle += "ab";
    in.needle += "b";
    in.hay += in.needle;
    return in;
}

template <Input (*make)()>
void library(benchmark::State& st) {
    Input in = make();
    core::Str h(in.hay.data(), in.hay.size()), n(in.needle.data(), in.needle.size());
    for (auto _ : st) {
        // The searcher is built inside the loop, so its preparation of the needle is timed along
        // with the search. `h` and `n` are views into `in`, which must outlive them.
        auto s = core::str::pattern::StrSearcher::new_(h, n);
        auto m = s.next_match();
        benchmark::DoNotOptimize(m);
    }
    // The size includes the appended needle, as the match ends at the last byte.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.hay.size()));
}
template <Input (*make)()>
void string_view_find(benchmark::State& st) {
    Input in = make();
    std::string_view h(in.hay);
    for (auto _ : st) benchmark::DoNotOptimize(h.find(in.needle));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.hay.size()));
}
template <Input (*make)()>
void glibc_memmem(benchmark::State& st) {
    Input in = make();
    // Both lengths are passed in, so no scan for a terminator is timed.
    for (auto _ : st)
        benchmark::DoNotOptimize(memmem(in.hay.data(), in.hay.size(), in.needle.data(), in.needle.size()));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.hay.size()));
}

BENCHMARK(library<english>)->Name("BM_LibraryEnglish");
BENCHMARK(string_view_find<english>)->Name("BM_StringViewFindEnglish");
BENCHMARK(glibc_memmem<english>)->Name("BM_MemmemEnglish");
BENCHMARK(library<periodic>)->Name("BM_LibraryPeriodicA");
BENCHMARK(string_view_find<periodic>)->Name("BM_StringViewFindPeriodicA");
BENCHMARK(glibc_memmem<periodic>)->Name("BM_MemmemPeriodicA");
BENCHMARK(library<periodic2>)->Name("BM_LibraryPeriodicAB");
BENCHMARK(string_view_find<periodic2>)->Name("BM_StringViewFindPeriodicAB");
BENCHMARK(glibc_memmem<periodic2>)->Name("BM_MemmemPeriodicAB");

}  // namespace

// Each library case is listed twice, once per rival, to get a ratio against both.
const bench_peers::Pairs PEERS{
    {"BM_LibraryEnglish", "BM_StringViewFindEnglish"},
    {"BM_LibraryEnglish", "BM_MemmemEnglish"},
    {"BM_LibraryPeriodicA", "BM_StringViewFindPeriodicA"},
    {"BM_LibraryPeriodicA", "BM_MemmemPeriodicA"},
    {"BM_LibraryPeriodicAB", "BM_StringViewFindPeriodicAB"},
    {"BM_LibraryPeriodicAB", "BM_MemmemPeriodicAB"},
};
