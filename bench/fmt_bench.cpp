// The formatting engine against its peers: integer Display into a String,
// zero-padded hexadecimal and a four-argument message, beside std::to_chars,
// snprintf and {fmt} (run-time parsed and compiled format strings). Every
// side appends into a reused buffer.
#include <alloc/string.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>
#include <core/fmt/num.hpp>

#include <benchmark/benchmark.h>
#include <fmt/compile.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "peers.hpp"

namespace {

constexpr usize N = 1024;

std::vector<u64> random_values() {
    std::mt19937_64 rng(42);
    std::vector<u64> v(N);
    // Mixed magnitudes: a random number of significant bits.
    for (auto& x : v) x = rng() >> (rng() % 64);
    return v;
}
const std::vector<u64> VALUES = random_values();

// Each runner formats every value once per iteration into its own reused
// buffer; `one(buffer, value)` does one formatting call.
template <class F>
void into_string(benchmark::State& st, F one) {
    alloc::string::String s = alloc::string::String::with_capacity(128);
    for (auto _ : st) {
        for (u64 v : VALUES) {
            s.clear();
            one(s, v);
            benchmark::DoNotOptimize(s.as_ptr());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

template <class F>
void into_fmt_buffer(benchmark::State& st, F one) {
    fmt::memory_buffer b;
    for (auto _ : st) {
        for (u64 v : VALUES) {
            b.clear();
            one(b, v);
            benchmark::DoNotOptimize(b.data());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

template <class F>
void into_chars(benchmark::State& st, F one) {
    char buf[128];
    for (auto _ : st) {
        for (u64 v : VALUES) {
            one(buf, sizeof buf, v);
            benchmark::DoNotOptimize(buf);
            benchmark::ClobberMemory();
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

const core::Str NAME("main"), FILE_("src/main.k");

KELM_INLINE void kelm_write(alloc::string::String& s, core::fmt::Arguments a) {
    core::fmt::write(&s, &core::fmt::write_vtable<alloc::string::String>, a);
}

void BM_Kelm_U64(benchmark::State& st) {
    into_string(st, [](alloc::string::String& s, u64 v) { kelm_write(s, core::fmt::format_args<"{}">(v)); });
}
// The fixed steps of each request alone, to show what each costs next to
// the peers' whole operation: the decimal digit writer; the digits handed to
// the String through its sink table; the Display form through a Formatter
// (what the walk calls per argument); and, for the hexadecimal field and the
// message, only the sink calls their padding and walk make, with every piece
// rendered beforehand.
void BM_Step_U64_Digits(benchmark::State& st) {
    into_chars(st, [](char* b, usize, u64 v) {
        core::fmt::num::_fmt(v, core::SliceMut<u8>{reinterpret_cast<u8*>(b), 20});
    });
}
void BM_Step_U64_DigitsSink(benchmark::State& st) {
    into_string(st, [](alloc::string::String& s, u64 v) {
        u8 b[20];
        core::Str d = core::fmt::num::_fmt(v, core::SliceMut<u8>{b, 20});
        core::fmt::write_vtable<alloc::string::String>.write_str(&s, d);
    });
}
void BM_Step_U64_Display(benchmark::State& st) {
    into_string(st, [](alloc::string::String& s, u64 v) {
        core::fmt::Formatter f{&s, &core::fmt::write_vtable<alloc::string::String>, {core::fmt::DEFAULT_OPTIONS, 0, 0}};
        core::fmt::Display<u64>::fmt(&v, f);
    });
}

// `{:#018x}`'s LowerHex form with its options already decoded: the digit
// loop and the padding's three sink calls, without the walk.
void BM_Step_Hex_Display(benchmark::State& st) {
    using namespace core::fmt;
    into_string(st, [](alloc::string::String& s, u64 v) {
        Formatter f{&s, &write_vtable<alloc::string::String>,
                    {DEFAULT_OPTIONS | OPT_ALTERNATE | OPT_ZERO_PAD | OPT_HAS_WIDTH, 18, 0}};
        LowerHex<u64>::fmt(&v, f);
    });
}

// Each value's pieces as its request hands them to the sink, in order.
struct Pieces {
    std::vector<std::string> text;
};
template <class Render>
std::vector<Pieces> pieces_of(Render render) {
    std::vector<Pieces> all;
    for (u64 v : VALUES) all.push_back(Pieces{render(v)});
    return all;
}
const std::vector<Pieces> HEX_PIECES = pieces_of([](u64 v) {
    std::string digits = fmt::format("{:x}", v);
    return std::vector<std::string>{"0x", std::string(16 - digits.size(), '0'), digits};
});
const std::vector<Pieces> MESSAGE_PIECES = pieces_of([](u64 v) {
    return std::vector<std::string>{"thread '", "main", "' (", fmt::format("{}", v), ") panicked at ",
                                    "src/main.k", ":", fmt::format("{}", static_cast<u32>(v)), "\n"};
});
void sink_pieces(benchmark::State& st, const std::vector<Pieces>& all) {
    alloc::string::String s = alloc::string::String::with_capacity(128);
    const core::fmt::WriteVTable& vt = core::fmt::write_vtable<alloc::string::String>;
    for (auto _ : st) {
        for (const Pieces& p : all) {
            s.clear();
            for (const std::string& t : p.text)
                vt.write_str(&s, core::Str(reinterpret_cast<const u8*>(t.data()), t.size()));
            benchmark::DoNotOptimize(s.as_ptr());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}
void BM_Step_Hex_Sinks(benchmark::State& st) { sink_pieces(st, HEX_PIECES); }
// The message's walk with both integers rendered beforehand: the template
// walk, the four Display calls of text and the nine sink calls.
void BM_Step_Message_Walk(benchmark::State& st) {
    alloc::string::String s = alloc::string::String::with_capacity(128);
    for (auto _ : st) {
        for (const Pieces& p : MESSAGE_PIECES) {
            s.clear();
            core::Str id(reinterpret_cast<const u8*>(p.text[3].data()), p.text[3].size());
            core::Str line(reinterpret_cast<const u8*>(p.text[7].data()), p.text[7].size());
            kelm_write(s, core::fmt::format_args<"thread '{}' ({}) panicked at {}:{}\n">(NAME, id, FILE_, line));
            benchmark::DoNotOptimize(s.as_ptr());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}
void BM_Step_Message_Sinks(benchmark::State& st) { sink_pieces(st, MESSAGE_PIECES); }

void BM_ToChars_U64(benchmark::State& st) {
    into_chars(st, [](char* b, usize n, u64 v) { std::to_chars(b, b + n, v); });
}
void BM_Fmt_U64(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) { fmt::format_to(std::back_inserter(b), "{}", v); });
}
void BM_FmtCompile_U64(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) { fmt::format_to(std::back_inserter(b), FMT_COMPILE("{}"), v); });
}
void BM_Snprintf_U64(benchmark::State& st) {
    into_chars(st, [](char* b, usize n, u64 v) { std::snprintf(b, n, "%lu", static_cast<unsigned long>(v)); });
}

void BM_Kelm_Hex(benchmark::State& st) {
    into_string(st, [](alloc::string::String& s, u64 v) { kelm_write(s, core::fmt::format_args<"{:#018x}">(v)); });
}
void BM_Fmt_Hex(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) { fmt::format_to(std::back_inserter(b), "{:#018x}", v); });
}
void BM_FmtCompile_Hex(benchmark::State& st) {
    into_fmt_buffer(st,
                    [](fmt::memory_buffer& b, u64 v) { fmt::format_to(std::back_inserter(b), FMT_COMPILE("{:#018x}"), v); });
}
void BM_Snprintf_Hex(benchmark::State& st) {
    into_chars(st, [](char* b, usize n, u64 v) { std::snprintf(b, n, "%#018lx", static_cast<unsigned long>(v)); });
}

// A panic-report-like line: text, integer, text, integer.
void BM_Kelm_Message(benchmark::State& st) {
    into_string(st, [](alloc::string::String& s, u64 v) {
        u32 line = static_cast<u32>(v);
        kelm_write(s, core::fmt::format_args<"thread '{}' ({}) panicked at {}:{}\n">(NAME, v, FILE_, line));
    });
}
void BM_Fmt_Message(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) {
        fmt::format_to(std::back_inserter(b), "thread '{}' ({}) panicked at {}:{}\n", fmt::string_view("main"), v,
                       fmt::string_view("src/main.k"), static_cast<u32>(v));
    });
}
void BM_FmtCompile_Message(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) {
        fmt::format_to(std::back_inserter(b), FMT_COMPILE("thread '{}' ({}) panicked at {}:{}\n"),
                       fmt::string_view("main"), v, fmt::string_view("src/main.k"), static_cast<u32>(v));
    });
}
void BM_Snprintf_Message(benchmark::State& st) {
    into_chars(st, [](char* b, usize n, u64 v) {
        std::snprintf(b, n, "thread '%s' (%lu) panicked at %s:%u\n", "main", static_cast<unsigned long>(v),
                      "src/main.k", static_cast<unsigned>(v));
    });
}

}  // namespace

BENCHMARK(BM_Kelm_U64);
BENCHMARK(BM_Step_U64_Digits);
BENCHMARK(BM_Step_U64_DigitsSink);
BENCHMARK(BM_Step_U64_Display);
BENCHMARK(BM_ToChars_U64);
BENCHMARK(BM_Fmt_U64);
BENCHMARK(BM_FmtCompile_U64);
BENCHMARK(BM_Snprintf_U64);
BENCHMARK(BM_Kelm_Hex);
BENCHMARK(BM_Fmt_Hex);
BENCHMARK(BM_FmtCompile_Hex);
BENCHMARK(BM_Snprintf_Hex);
BENCHMARK(BM_Step_Hex_Sinks);
BENCHMARK(BM_Step_Hex_Display);
BENCHMARK(BM_Kelm_Message);
BENCHMARK(BM_Fmt_Message);
BENCHMARK(BM_FmtCompile_Message);
BENCHMARK(BM_Snprintf_Message);
BENCHMARK(BM_Step_Message_Sinks);
BENCHMARK(BM_Step_Message_Walk);

const bench_peers::Pairs PEERS{
    {"BM_Kelm_U64", "BM_FmtCompile_U64"}, {"BM_Kelm_U64", "BM_Fmt_U64"},
    {"BM_Kelm_U64", "BM_ToChars_U64"},    {"BM_Kelm_Hex", "BM_FmtCompile_Hex"},
    {"BM_Kelm_Hex", "BM_Fmt_Hex"},        {"BM_Kelm_Message", "BM_FmtCompile_Message"},
    {"BM_Kelm_Message", "BM_Fmt_Message"},
    // The fixed steps alone against the compiled peer's whole operation.
    {"BM_Step_U64_Digits", "BM_FmtCompile_U64"}, {"BM_Step_U64_DigitsSink", "BM_FmtCompile_U64"},
    {"BM_Step_U64_DigitsSink", "BM_ToChars_U64"}, {"BM_Step_U64_Display", "BM_FmtCompile_U64"},
    {"BM_Step_U64_Display", "BM_ToChars_U64"},    {"BM_Step_Hex_Sinks", "BM_FmtCompile_Hex"},
    {"BM_Step_Hex_Display", "BM_FmtCompile_Hex"},
    {"BM_Step_Message_Sinks", "BM_FmtCompile_Message"}, {"BM_Step_Message_Walk", "BM_FmtCompile_Message"},
};
