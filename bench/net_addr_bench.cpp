// IPv6 addresses parsed from text and printed back, 10^6 per iteration,
// against the C library's inet_pton and inet_ntop. The addresses mix zero
// runs of every length with full groups, as real tables do; the texts are
// their canonical forms.
#include <core/fmt.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/fixed_buf.hpp>
#include <core/net.hpp>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr usize N = 1'000'000;

// Holds each address twice, at the same index: as 16 bytes for printing and as text for parsing.
struct Data {
    std::vector<core::net::Ipv6Addr> addrs;
    std::vector<std::string> texts;
    Data() {
        std::mt19937_64 rng(42);
        addrs.resize(N);
        texts.resize(N);
        for (usize i = 0; i < N; i++) {
            // g is a byte offset, so steps of 2 visit the eight 16-bit groups. The high byte goes
            // first, in network order: 0x0db8 is stored as 0x0d, 0xb8.
            for (usize g = 0; g < 16; g += 2) {
                // About one group in three is zero. The others are a 64-bit random number shifted
                // right by 0 to 63 and cut to 16 bits, so their lengths vary: a shift of 60 leaves
                // at most 15, a single hex digit.
                u16 v = rng() % 3 == 0 ? 0 : static_cast<u16>(rng() >> (rng() % 64));
                addrs[i].octets_[g] = static_cast<u8>(v >> 8);
                addrs[i].octets_[g + 1] = static_cast<u8>(v);
            }
            char buf[INET6_ADDRSTRLEN];
            // The buffer size is the system's constant for the longest IPv6 text with its NUL, so
            // the conversion fits.
            inet_ntop(AF_INET6, addrs[i].octets_, buf, sizeof buf);
            texts[i] = buf;
        }
    }
};
// The million addresses are made on the first call, before a timing loop starts, and then shared
// by all four benchmarks.
const Data& data() {
    static const Data d;
    return d;
}

void BM_Parse_Ours(benchmark::State& st) {
    const auto& d = data();
    for (auto _ : st) {
        for (const auto& t : d.texts) {
            // This parser takes a pointer and a length, while inet_pton below relies on the
            // terminating NUL.
            auto r = core::net::Ipv6Addr::parse_ascii({reinterpret_cast<const u8*>(t.data()), t.size()});
            benchmark::DoNotOptimize(r);
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Parse_InetPton(benchmark::State& st) {
    const auto& d = data();
    for (auto _ : st) {
        for (const auto& t : d.texts) {
            in6_addr a;
            // Both the return code and the parsed address are kept, so neither part of the work
            // can be dropped.
            benchmark::DoNotOptimize(inet_pton(AF_INET6, t.c_str(), &a));
            benchmark::DoNotOptimize(a);
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Print_Ours(benchmark::State& st) {
    const auto& d = data();
    for (auto _ : st) {
        for (const auto& a : d.addrs) {
            // A new buffer per address lets the output start at its beginning; 64 bytes exceed the
            // 45 characters of the longest IPv6 text.
            u8 buf[64];
            core::fmt::fixed_buf::FixedBuf out(buf);
            benchmark::DoNotOptimize(core::fmt::write(
                &out, &core::fmt::write_vtable<core::fmt::fixed_buf::FixedBuf>, core::fmt::format_args<"{}">(a)));
            benchmark::DoNotOptimize(buf);
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Print_InetNtop(benchmark::State& st) {
    const auto& d = data();
    for (auto _ : st) {
        for (const auto& a : d.addrs) {
            char buf[INET6_ADDRSTRLEN];
            benchmark::DoNotOptimize(inet_ntop(AF_INET6, a.octets_, buf, sizeof buf));
            benchmark::DoNotOptimize(buf);
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

}  // namespace

// One iteration handles a million addresses, so times are shown in milliseconds.
BENCHMARK(BM_Parse_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_InetPton)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print_InetNtop)->Unit(benchmark::kMillisecond);
